// A view with the band area above it and the registered bands hosted there, as a
// browser window is built.
#include "bands/BandHost.h"
#include "core/LibraryCache.h"
#include "support/EngineFixture.h"
#include "web/WebBrowser.h"

#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

int main(int argc, char** argv) {
    dvtest::prepareEngine();
    QApplication app(argc, argv);
    int status = 0;
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bandArea = new QWidget;
        auto* view = new QWebEngineView;
        layout->addWidget(bandArea);
        layout->addWidget(view, 1);
        window.resize(1024, 768);
        auto* bands = new host::BandHost(bandArea, host::WebBrowser::make(view), view);
        if (bands->loadBands() == 0)
            return 3;
        view->load(QUrl(QString::fromLocal8Bit(argc > 1 ? argv[1] : "about:blank")));
        window.show();
        status = app.exec();
    }
    host::LibraryCache::instance().unloadUnused();
    return status;
}
