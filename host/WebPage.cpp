#include "WebPage.h"

#include "core/LibraryCache.h"
#include "core/ResAddress.h"
#include "web/WebBrowser.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace host {

namespace {

QJsonObject error(const QString& text) {
    return QJsonObject{{QStringLiteral("error"), text}};
}

// The engine hands back an address in its own encoding.
bool sameAddress(const QUrl& a, const QUrl& b) {
    return !a.isEmpty() && a.toString(QUrl::FullyEncoded) == b.toString(QUrl::FullyEncoded);
}

} // namespace

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    startGeneration();
    connect(this, &QWebEnginePage::loadStarted, this, &WebPage::onLoadStarted);
    // url() already names a load that was asked for; this is the one the window shows.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_shownUrl = url(); });
}

WebPage::~WebPage() {
    *m_alive = false;
    m_generations.clear();
}

int WebPage::controlCount() const {
    int n = 0;
    for (const auto& g : m_generations)
        n += g->count();
    return n;
}

void WebPage::startGeneration() {
    m_generations.push_back(std::make_unique<PageControls>(this));
    current().pushChanged = [this](const QJsonArray& h) { pushListChanges(h); };
}

void WebPage::onLoadStarted() {
    // The old document still lives until the new one commits: its unload work runs now.
    if (!current().isEmpty())
        leave();
}

void WebPage::destroyLeaving() {
    while (m_generations.size() > 1) {
        auto old = std::move(m_generations.front());
        m_generations.erase(m_generations.begin());
        old->destroyAll();
    }
}

void WebPage::leave(std::function<void()> done) {
    if (controlCount() == 0) {
        if (done)
            done();
        return;
    }
    startGeneration();
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    // The engine answers a pending script while the page is being destroyed, when
    // neither the page nor whoever waits for it may be touched.
    auto once = [this, alive = m_alive, finish] {
        if (!*alive)
            return;
        destroyLeaving();
        if (*finish)
            std::exchange(*finish, nullptr)();
    };
    runJavaScript(QStringLiteral("window.__dodevavovoLeave && window.__dodevavovoLeave()"),
                  QWebEngineScript::MainWorld, [once](const QVariant&) { once(); });
    // A document that went before the script could run, or a renderer that is gone,
    // never answers: leave anyway, without the unload work.
    QTimer::singleShot(2000, this, once);
}

com::ComPtr<com::IDispatch> WebPage::externalFor(const QString& token) const {
    for (const auto& g : m_generations)
        if (com::IDispatch* d = g->externalFor(token))
            return com::ComPtr<com::IDispatch>(d);
    return {};
}

bool WebPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                               const QString& defaultValue, QString* result) {
    if (defaultValue != QLatin1String(kBridgeMarker))
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    // The browser process names the calling frame's origin: only res: frames reach the
    // bridge. Anyone else's prompt() just returns null.
    if (securityOrigin.scheme() != QLatin1String(kResScheme))
        return false;
    QString whole = msg;
    if (msg.startsWith(kBridgePart)) {
        switch (m_parts.add(msg, &whole)) {
        case BridgeParts::Outcome::Partial:
            *result = QStringLiteral("{}");
            return true;
        case BridgeParts::Outcome::Complete:
            break;
        case BridgeParts::Outcome::Malformed:
            whole.clear();
            break;
        case BridgeParts::Outcome::TooLong:
            *result = QString::fromUtf8(QJsonDocument(error(QStringLiteral("Bridge call too long")))
                                            .toJson(QJsonDocument::Compact));
            return true;
        }
    }
    const auto request = parseBridgeRequest(whole);
    QJsonObject reply;
    if (!request)
        reply = error(QStringLiteral("Malformed bridge call"));
    else if (m_inCall)
        reply = error(QStringLiteral("A call of this page is still running"));
    else {
        m_inCall = true;
        QPointer<WebPage> self(this);
        reply = answer(*request);
        if (!self)
            return false;
        m_inCall = false;
        emit callFinished();
    }
    QJsonArray changed;
    for (const auto& g : m_generations)
        g->takeChangedLists(changed);
    if (!changed.isEmpty())
        reply.insert(QStringLiteral("lists"), changed);
    *result = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    return true;
}

QJsonObject WebPage::answer(const BridgeRequest& request) {
    if (request.kind == QLatin1String("control")) {
        const int width = request.args.at(0).toInt();
        const int height = request.args.at(1).toInt();
        const auto frame = m_generations.back()->create(request.name, width, height);
        if (!frame) {
            qWarning("dodevavovo: no page control: %s", qPrintable(frame.error().text));
            return QJsonObject{{QStringLiteral("value"), QJsonValue::Null}};
        }
        return QJsonObject{{QStringLiteral("value"), *frame}};
    }
    if (request.kind == QLatin1String("list")) {
        for (const auto& g : m_generations)
            if (ListViews* lists = g->listsFor(request.token))
                return lists->answer(request);
        return error(QStringLiteral("List views live in a page control's frame"));
    }
    // Hold the page object for the whole call: a modal loop inside may leave the page.
    const com::ComPtr<com::IDispatch> external = externalFor(request.token);
    if (!external)
        return error(QStringLiteral("window.external has no page object in this frame"));
    carrierFollowsThisWindow();
    // Handles are the window system's, process-wide: a frame reaches only its own lists.
    ListViews* own = nullptr;
    for (const auto& g : m_generations)
        if (ListViews* lists = g->listsFor(request.token))
            own = lists;
    const QPointer<ListViews> guard(own);
    return invokeOnPageObject(external.get(), request, [guard](window::WindowHandle h) {
        return guard && guard->owns(h) ? h : window::kNoWindow;
    });
}

void WebPage::carrierFollowsThisWindow() {
    if (!std::exchange(m_carrierLooked, true)) {
        // The carrier's class, as the library registers it; a library without it has no
        // pages that open others.
        static const com::Guid kBrowserCarrier =
            *com::Guid::parse(u"{3F949A55-77C2-4072-93EE-822CB1151A7A}");
        m_carrier = LibraryCache::instance().create<com::IDispatch>(kBrowserCarrier).valueOr({});
        if (QWebEngineView* view = QWebEngineView::forPage(this))
            m_browser = WebBrowser::make(view);
    }
    if (!m_carrier || !m_browser)
        return;
    const com::Variant browser[] = {com::Variant(m_browser)};
    com::Variant result;
    m_carrier->invokeByName(QStringLiteral("Browser"), com::InvokeKind::PropertyPut, browser,
                            &result);
}

void WebPage::pushListChanges(const QJsonArray& handles) {
    const QString list = QString::fromUtf8(QJsonDocument(handles).toJson(QJsonDocument::Compact));
    runJavaScript(QStringLiteral("window.__dodevavovoListsChanged && "
                                 "window.__dodevavovoListsChanged(%1)")
                      .arg(list),
                  QWebEngineScript::MainWorld);
}

void WebPage::expectHostNavigation(const QUrl& url) {
    m_hostUrl = url;
}

void WebPage::expectUserHistory() {
    m_userHistory = true;
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Each announcement covers the window's next load only.
    const bool historyLoad = type == NavigationTypeBackForward || type == NavigationTypeReload;
    const bool announced = historyLoad ? std::exchange(m_userHistory, false)
                                       : sameAddress(std::exchange(m_hostUrl, QUrl()), url);
    if (url.scheme() != QLatin1String(kResScheme))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // A res: page may go on to another one (its links, its own history); a load that no
    // res: page and not the host started (a web page's history.back(), a link opened in
    // a new window from a web page's menu) never shows one.
    const bool fromResPage = m_shownUrl.scheme() == QLatin1String(kResScheme);
    if (announced || fromResPage)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    emit resPageRefused(url);
    return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
    return createWindowHook ? createWindowHook() : nullptr;
}

} // namespace host
