#pragma once

#include "PageControls.h"
#include "core/BridgeCall.h"
#include "web/HostNavigation.h"

#include <QWebEnginePage>
#include <functional>
#include <memory>
#include <vector>

namespace host {

// A browser page: answers the script bridge of its res: frames (through prompt(), which
// keeps each call synchronous) and holds the page controls of its documents.
class WebPage : public QWebEnginePage, public HostNavigation {
    Q_OBJECT
public:
    explicit WebPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~WebPage() override;

    // True while a script's call is running (a modal dialog inside it runs its own loop).
    bool isInCall() const { return m_inCall; }
    // The page controls of the current document.
    int controlCount() const;

    // Runs the unload work of the res: frames while their bridge still works, then
    // destroys every page control; done runs afterwards (also when the renderer is gone,
    // never when the page is destroyed first).
    void leave(std::function<void()> done = {});

    // The page that window.open and target=_blank of this page create; null refuses.
    std::function<QWebEnginePage*()> createWindowHook;

    void expectHostNavigation(const QUrl& url) override;
    void expectUserHistory() override;

signals:
    // A load of a res: page that the host did not start was refused.
    void resPageRefused(const QUrl& url);
    // A script's call has returned.
    void callFinished();

protected:
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QJsonObject answer(const BridgeRequest& request);
    com::ComPtr<com::IDispatch> externalFor(const QString& token) const;
    // Opens a new generation of controls for the next document.
    void startGeneration();
    // A new document starts: the previous one's controls leave.
    void onLoadStarted();
    void destroyLeaving();
    PageControls& current() { return *m_generations.back(); }
    void pushListChanges(const QJsonArray& handles);
    // Puts this window's browser into the library's browser carrier, so that a page that
    // opens another page opens it here.
    void carrierFollowsThisWindow();

    // The current document's controls last; earlier ones are leaving.
    std::vector<std::unique_ptr<PageControls>> m_generations;
    bool m_inCall = false;
    BridgeParts m_parts;
    // The library's carrier (a process-wide instance) and this window's browser object.
    com::ComPtr<com::IDispatch> m_carrier;
    com::ComPtr<com::IDispatch> m_browser;
    bool m_carrierLooked = false;
    // The host's announced load, and whether the next history load is the user's.
    QUrl m_hostUrl;
    bool m_userHistory = false;
    QUrl m_shownUrl;
    // False once the page is being destroyed; pending script answers read it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace host
