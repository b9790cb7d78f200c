#include "BrowserSession.h"

#include "MainWindow.h"
#include "OpenedWindow.h"
#include "PageRequests.h"
#include "ResScheme.h"
#include "WebPage.h"
#include "WindowGeometry.h"
#include "core/ResAddress.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

// The page scripts are compiled into this static library: they must be asked for.
static void initScripts() {
    Q_INIT_RESOURCE(scripts);
}

namespace host {

namespace {

// The page script: window.external and page controls, in res: frames only (its
// @include line limits it).
QWebEngineScript pageScript() {
    initScripts();
    QFile file(QStringLiteral(":/dodevavovo/scripts/page.js"));
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("dodevavovo-page"));
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

} // namespace

QString BrowserSession::defaultStorage() {
    // A folder of its own: an installed build keeps the user's stores in the parent, and
    // the engine's many files should not crowd them.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/dodevavovo/browser");
}

BrowserSession::BrowserSession(const QString& storage)
    : m_resHandler(std::make_unique<ResSchemeHandler>()) {
    const QString folder = storage.isEmpty() ? defaultStorage() : storage;
    QDir().mkpath(folder);
    m_profile = new QWebEngineProfile(QStringLiteral("dodevavovo"), this);
    m_profile->setPersistentStoragePath(folder);
    m_profile->setCachePath(folder + QStringLiteral("/cache"));
    m_profile->installUrlSchemeHandler(kResScheme, m_resHandler.get());
    m_profile->scripts()->insert(pageScript());
    m_downloads = new Downloads(
        m_profile,
        [this](QWebEnginePage* page) -> MainWindow* {
            for (MainWindow* w : m_windows)
                if (w->page() == page)
                    return w;
            return nullptr;
        },
        this);
}

BrowserSession::~BrowserSession() {
    // Windows (their pages and page controls) before the profile.
    for (MainWindow* w : std::exchange(m_windows, {}))
        delete w;
    delete m_profile;
    m_profile = nullptr;
}

MainWindow* BrowserSession::newWindow(const QUrl& url) {
    auto* w = new MainWindow(m_profile);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Every window fits the screen it opens on, at the size the user last left one.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w->resize(windowSizeFor(screen->availableGeometry(), rememberedWindowSize()));
    w->installEventFilter(this);
    m_windows.push_back(w);
    connect(w, &QObject::destroyed, this, [this, w] { forget(w); });
    connect(w, &MainWindow::newWindowRequested, this, [this] { newWindow()->show(); });
    w->page()->createWindowHook = [this]() -> QWebEnginePage* {
        MainWindow* opened = newWindow();
        serveOpenedWindow(opened);
        opened->show();
        return opened->page();
    };
    answerPageRequests(w);
    connect(w->page(), &WebPage::resPageRefused, w, [w](const QUrl& refused) {
        w->showStatus(QObject::tr("A web page may not open %1").arg(refused.toDisplayString()));
    });
    emit windowOpened(w);
    if (!url.isEmpty())
        w->load(url);
    return w;
}

bool BrowserSession::eventFilter(QObject* watched, QEvent* event) {
    // A closing window's size is the one the next window opens at.
    if (event->type() == QEvent::Close) {
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isMinimized())
            rememberWindowSize(w->normalGeometry().size().isValid() ? w->normalGeometry().size()
                                                                    : w->size());
    }
    return QObject::eventFilter(watched, event);
}

void BrowserSession::forget(MainWindow* window) {
    std::erase(m_windows, window);
}

} // namespace host
