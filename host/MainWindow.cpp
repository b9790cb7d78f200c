/*
 * Builds a browser window: navigation bar, band area above the page view, status bar with load
 * progress, and menus, joined by signals. Addresses reach the view through load(), which announces
 * them to the page first; Back, Forward and Reload announce themselves as the user's history. The
 * view's signals flow back into the address field, title and buttons. Closing may take several
 * passes of closeEvent(), because a running script call and the page's controls must finish first.
 */
#include "MainWindow.h"

#include "WebPage.h"
#include "bands/BandHost.h"
#include "web/WebBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace host {

QUrl urlFromUserText(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // A scheme the browser opens by itself; anything else (even "localhost:8080") is
    // taken as a host name.
    static const QRegularExpression known(QStringLiteral("^(https?://|file:|res:|about:|data:)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (known.match(t).hasMatch())
        return QUrl(t);
    return QUrl(QStringLiteral("http://") + t);
}

MainWindow::MainWindow(QWebEngineProfile* profile, QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("DodevAvovo"));

    m_page = new WebPage(profile, this);
    m_view = new QWebEngineView(this);
    // The view does not own the page, whose parent is the window; the destructor deletes both.
    m_view->setPage(m_page);
    m_view->setAccessibleName(tr("Page"));

    auto* nav = addToolBar(tr("Navigation"));
    nav->setObjectName(QStringLiteral("navigation"));
    nav->setAccessibleName(tr("Navigation"));
    nav->setMovable(false);
    m_back = nav->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
    m_back->setShortcut(QKeySequence::Back);
    m_forward = nav->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"));
    m_forward->setShortcut(QKeySequence::Forward);
    m_reloadStop = nav->addAction(style()->standardIcon(QStyle::SP_BrowserReload), tr("Reload"));
    m_reloadStop->setShortcut(QKeySequence::Refresh);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setAccessibleName(tr("Address"));
    m_address->setPlaceholderText(tr("Type an address and press Enter"));
    m_address->setClearButtonEnabled(true);
    nav->addWidget(m_address);
    for (QAction* a : {m_back, m_forward, m_reloadStop})
        a->setToolTip(a->text());
    // A new window has no history; the urlChanged handler sets both from the history later.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bandArea = new QWidget(central);
    m_bandArea->setObjectName(QStringLiteral("bandArea"));
    m_bandArea->setAccessibleName(tr("Toolbars"));
    auto* bands = new QVBoxLayout(m_bandArea);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    layout->addWidget(m_bandArea);
    layout->addWidget(m_view, 1);
    setCentralWidget(central);

    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(tr("Load progress"));
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(160);
    m_progress->setTextVisible(false);
    m_progress->hide();
    statusBar()->setAccessibleName(tr("Status"));
    statusBar()->addPermanentWidget(m_progress);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* newWindow = file->addAction(tr("&New Window"), this, &MainWindow::newWindowRequested);
    newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* closeWindow = file->addAction(tr("&Close Window"), this, &QWidget::close);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    file->addSeparator();
    // Sends each window through its own closeEvent(), so the waiting done there holds for Quit
    // too.
    QAction* quit = file->addAction(tr("&Quit"), qApp, &QApplication::closeAllWindows);
    // Named keys: some platforms bind no key to the standard Quit.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_viewMenu = menuBar()->addMenu(tr("&View"));

    // The user's own history and reload may bring back a res: page; a web page's may not.
    connect(m_back, &QAction::triggered, this, [this] {
        m_page->expectUserHistory();
        m_view->back();
    });
    connect(m_forward, &QAction::triggered, this, [this] {
        m_page->expectUserHistory();
        m_view->forward();
    });
    connect(m_reloadStop, &QAction::triggered, this, [this] {
        // The same action serves as Stop during a load; stopping brings back no page, so no
        // history is announced.
        if (m_loading) {
            m_view->stop();
            return;
        }
        m_page->expectUserHistory();
        m_view->reload();
    });
    connect(m_address, &QLineEdit::returnPressed, this, &MainWindow::navigateToTyped);
    connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        m_address->setText(url.toDisplayString());
        m_back->setEnabled(m_view->history()->canGoBack());
        m_forward->setEnabled(m_view->history()->canGoForward());
    });
    connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? QStringLiteral("DodevAvovo")
                                       : title + QStringLiteral(" - DodevAvovo"));
    });
    connect(m_view, &QWebEngineView::loadStarted, this, [this] { updateLoading(true); });
    connect(m_view, &QWebEngineView::loadProgress, m_progress, &QProgressBar::setValue);
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        updateLoading(false);
        if (!ok)
            showStatus(tr("Could not load %1").arg(m_view->url().toDisplayString()));
    });
    // Leaving a link sends an empty text, which clears the message.
    connect(m_page, &QWebEnginePage::linkHovered, this,
            [this](const QString& link) { statusBar()->showMessage(link); });
    // Comes after the view, the band area and the View menu are made, as it uses all three.
    loadBands();
    installKeys();
}

void MainWindow::loadBands() {
    // The host is a child of the band area: it releases its bands before the area goes.
    m_bands = new BandHost(m_bandArea, WebBrowser::make(m_view), m_view);
    // Connected before loadBands(), so a failure during loading reaches the status bar.
    connect(m_bands, &BandHost::bandFailed, this, &MainWindow::showStatus);
    m_bands->loadBands();
    for (const BandToggle& band : m_bands->toggles()) {
        QAction* toggle = m_viewMenu->addAction(band.name);
        toggle->setCheckable(true);
        // Set before the connect below, so showing the initial state does not call setShown.
        toggle->setChecked(band.shown);
        connect(toggle, &QAction::toggled, this, band.setShown);
    }
    m_viewMenu->setEnabled(!m_viewMenu->isEmpty());
}

MainWindow::~MainWindow() {
    // The view before the page: the page's controls go while the window still stands.
    delete m_view;
    m_view = nullptr;
    // Deleting a child takes it out of its parent, so the window's own cleanup does not reach
    // these two again.
    delete m_page;
    m_page = nullptr;
}

void MainWindow::load(const QUrl& url) {
    // Announced before setUrl() starts the navigation, as the expectation has to be in place by
    // then.
    m_page->expectHostNavigation(url);
    m_address->setText(url.toDisplayString());
    m_view->setUrl(url);
}

void MainWindow::showStatus(const QString& text) {
    statusBar()->showMessage(text);
}

void MainWindow::navigateToTyped() {
    const QUrl url = urlFromUserText(m_address->text());
    // Refused text leaves the current page as it is.
    if (!url.isValid() || url.isEmpty()) {
        showStatus(tr("Not an address: %1").arg(m_address->text()));
        return;
    }
    load(url);
    m_view->setFocus();
}

void MainWindow::updateLoading(bool loading) {
    // Read by the reload action to choose between stop and reload, so it has to change together
    // with the button's label below.
    m_loading = loading;
    m_progress->setVisible(loading);
    // The bar may still hold the last load's value.
    if (loading)
        m_progress->setValue(0);
    m_reloadStop->setText(loading ? tr("Stop") : tr("Reload"));
    m_reloadStop->setToolTip(m_reloadStop->text());
    m_reloadStop->setIcon(
        style()->standardIcon(loading ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close is refused by default; only the branch that calls the base closeEvent() accepts it
    // again.
    event->ignore();
    // A call of the page's script is running (a dialog inside it): close after it.
    if (m_page->isInCall()) {
        // Queued, so close() runs from the event loop after the signal's sender has returned;
        // single-shot, so later calls do not trigger this close again.
        connect(m_page, &WebPage::callFinished, this, &QWidget::close,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // Without controls there is no unload work to wait for; with them, m_readyToClose tells that
    // it is done.
    if (m_readyToClose || m_page->controlCount() == 0) {
        m_bands->closeBands();
        QMainWindow::closeEvent(event);
        return;
    }
    // The content pages' unload work needs the page: it runs before the window goes.
    m_page->leave([this] {
        // Set before close(), which enters closeEvent() anew: the first pass is ignored and starts
        // leave(), the second finds the flag and closes, or waits once more if a script call is
        // running.
        m_readyToClose = true;
        close();
    });
}

} // namespace host
