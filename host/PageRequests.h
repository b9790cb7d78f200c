#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEnginePage;
class QWidget;

namespace host {

class MainWindow;

// Answers what a window's page asks of the user that the browser does not offer. The
// context menu of a web page offers no action on a link to a res: page. Every
// permission request (location, notifications, camera and microphone, screen, pointer
// lock, file system, protocol handlers) is denied at once, with a notice in the window's
// status bar, so that no page waits for an answer; a certificate error names what failed.
void answerPageRequests(MainWindow* window);

// The session's downloads: each asks where to save it (in the user's download folder,
// $XDG_DOWNLOAD_DIR, by default) and shows its progress and outcome in its window's
// status bar.
class Downloads : public QObject {
    Q_OBJECT
public:
    // Where a download goes: the chosen file, or nothing when the user cancelled.
    using Ask = std::function<std::optional<QString>(QWidget* parent, const QString& proposed)>;

    // windowOf finds the window of a page (null when it has none).
    Downloads(QWebEngineProfile* profile, std::function<MainWindow*(QWebEnginePage*)> windowOf,
              QObject* parent = nullptr);

    // The file dialog's stand-in for tests; empty for the real dialog.
    static Ask& askForTest();

private:
    void start(QWebEngineDownloadRequest* download);

    std::function<MainWindow*(QWebEnginePage*)> m_windowOf;
};

} // namespace host
