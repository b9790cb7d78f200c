/*
 * Keeps the view of a script-opened window hidden until its page has a document that may be
 * painted. One loadFinished handler drives it: a first blank load has its HTML saved and is
 * replaced by about:blank, and the next load writes that HTML back and shows the view. A page that
 * goes straight to another address is shown after its first load. The handler then disconnects
 * itself.
 */
#include "OpenedWindow.h"

#include "MainWindow.h"
#include "WebPage.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace host {

namespace {

// Shared by the load handler and the script callback, which runs after the handler has returned.
// renavigated limits the replacement to one, so a second blank load is shown.
struct Opening {
    bool renavigated = false;
    bool shown = false;
    // What the opener wrote into the initial document, as a script string literal.
    QString written;
};

} // namespace

void serveOpenedWindow(MainWindow* window) {
    WebPage* page = window->page();
    QWebEngineView* view = window->view();
    view->hide();
    auto state = std::make_shared<Opening>();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        page, &QWebEnginePage::loadFinished, window, [page, view, state, connection](bool) {
            // The initial document reports an empty address, or about:blank when the script
            // asked for it; neither was a navigation.
            const bool blank =
                page->url().isEmpty() || page->url().scheme() == QLatin1String("about");
            if (blank && !state->renavigated) {
                state->renavigated = true;
                page->runJavaScript(
                    QStringLiteral("(function () {"
                                   "  const h = document.documentElement ?"
                                   "      document.documentElement.outerHTML : '';"
                                   "  location.replace('about:blank');"
                                   "  return h; })()"),
                    QWebEngineScript::ApplicationWorld, [state](const QVariant& html) {
                        // The text is wrapped in an array because a JSON document needs an array
                        // or object at its top; the script below therefore reads element [0].
                        state->written =
                            QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{html})
                                                  .toJson(QJsonDocument::Compact));
                    });
                return;
            }
            if (std::exchange(state->shown, true))
                return;
            QObject::disconnect(*connection);
            if (!state->written.isEmpty() && blank)
                page->runJavaScript(
                    QStringLiteral("document.open(); document.write(%1[0]); document.close();")
                        .arg(state->written),
                    QWebEngineScript::ApplicationWorld);
            view->show();
        });
}

} // namespace host
