#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

class QWebEngineProfile;

namespace host {

class Downloads;
class MainWindow;
class ResSchemeHandler;

// The browser's process-wide state: its profile (kept under $XDG_DATA_HOME/dodevavovo/),
// the res: scheme, the page scripts, and its windows. Destroying it closes every window
// and destroys every page control before the profile goes.
class BrowserSession : public QObject {
    Q_OBJECT
public:
    // A session over the profile's storage folder (empty: the default one).
    explicit BrowserSession(const QString& storage = {});
    ~BrowserSession() override;

    QWebEngineProfile* profile() const { return m_profile; }
    // Opens a window, loading url when it is not empty.
    MainWindow* newWindow(const QUrl& url = {});
    const std::vector<MainWindow*>& windows() const { return m_windows; }

    // $XDG_DATA_HOME/dodevavovo/browser (~/.local/share/dodevavovo/browser when the variable
    // is unset).
    static QString defaultStorage();

signals:
    // A window was opened; bands and other parts attach to it here.
    void windowOpened(host::MainWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget(MainWindow* window);

    QWebEngineProfile* m_profile = nullptr;
    std::unique_ptr<ResSchemeHandler> m_resHandler;
    std::vector<MainWindow*> m_windows;
    Downloads* m_downloads = nullptr;
};

} // namespace host
