#pragma once

#include <QMainWindow>
#include <QUrl>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;

namespace host {

class BandHost;
class WebPage;

// The address a user typed: text without a scheme is an http address.
QUrl urlFromUserText(const QString& text);

// A browser window: navigation bar, the band area above the page, the page, load
// progress and a status bar.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWebEngineProfile* profile, QWidget* parent = nullptr);
    ~MainWindow() override;

    WebPage* page() const { return m_page; }
    QWebEngineView* view() const { return m_view; }
    // Where bands go: a widget above the page with a vertical layout.
    QWidget* bandArea() const { return m_bandArea; }
    QLineEdit* addressField() const { return m_address; }
    // The window's bands.
    BandHost* bands() const { return m_bands; }

    // Loads an address in this window, as the system's own navigation does.
    void load(const QUrl& url);
    // Shows a message in the status bar (and nowhere else).
    void showStatus(const QString& text);

    // --- The browser's usual keys (MainWindowKeys.cpp) ---
    // F6: address field, then the first shown band, then the page; back with Shift+F6.
    void cycleFocus(bool back = false);
    // The find bar at the window's foot (Ctrl+F); Escape closes it.
    QToolBar* findBar() const { return m_findBar; }
    void showFindBar();
    // The window's zoom: it stays over every page the window shows.
    double zoom() const { return m_zoom; }
    void setZoom(double factor);
    void zoomBy(int steps);

signals:
    void newWindowRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void navigateToTyped();
    void updateLoading(bool loading);
    void loadBands();
    void installKeys();
    void findInPage(bool backward);

    WebPage* m_page = nullptr;
    BandHost* m_bands = nullptr;
    QWebEngineView* m_view = nullptr;
    QWidget* m_bandArea = nullptr;
    QMenu* m_viewMenu = nullptr;
    QLineEdit* m_address = nullptr;
    QProgressBar* m_progress = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_reloadStop = nullptr;
    bool m_loading = false;
    // The page's controls have left: the window may close.
    bool m_readyToClose = false;
    // The browser's usual keys.
    QToolBar* m_findBar = nullptr;
    QLineEdit* m_findText = nullptr;
    QLabel* m_findStatus = nullptr;
    double m_zoom = 1.0;
};

} // namespace host
