// The browser driven from the keyboard, with the real toolbar registered and loaded: the
// path through the band, the browser's usual keys, and the window's size.
#include "BrowserSession.h"
#include "MainWindow.h"
#include "ResScheme.h"
#include "WebPage.h"
#include "WindowGeometry.h"
#include "bands/BandHost.h"
#include "support/EngineFixture.h"
#include "support/TestWebServer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <dlfcn.h>
#include <memory>

namespace {

// Milliseconds, the limit for waits on page loads and the engine's answers. The QTRY checks that
// don't name it fall back to Qt Test's shorter default.
constexpr int kTimeout = 20000;

// Searches children at any depth and gives the first W with this accessible name, or null when
// there is none.
template <class W = QWidget> W* named(QWidget* in, const QString& accessibleName) {
    for (W* w : in->findChildren<W*>())
        if (w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

// A key pressed where the keyboard focus is, as a user presses it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to whatever holds the focus at this moment, so a test that has just moved the
    // focus waits for it before calling this. A failed QVERIFY returns from press() alone: the
    // failure is recorded, but the calling test runs on.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// isAncestorOf() is false for the widget itself, so the container is compared separately. With no
// focus at all the answer is false, which lets QTRY_VERIFY poll it.
bool inside(QWidget* container) {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == container || container->isAncestorOf(focus));
}

} // namespace

// One session and one main window serve the whole run, and Qt Test calls the slots in the order
// they are declared. Tests therefore depend on what earlier ones leave behind: m_first loaded,
// zoom back at 1.0 and m_window the only window. A test that changes any of these has to restore
// it before it ends.
class TestBrowserKeys : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;
    // Holds the copied toolbar library. QTemporaryDir deletes its folder when destroyed, so it is
    // a member and lasts as long as the tests.
    QTemporaryDir m_folder;
    QTemporaryDir m_storage;
    dvtest::TestWebServer m_server;
    std::unique_ptr<host::BrowserSession> m_session;
    host::MainWindow* m_window = nullptr;
    // m_first is the page tests start from and return to; m_second serves as somewhere else to go.
    QUrl m_first, m_second;

    // The spy is connected before the load starts, so the signal can't be missed. On a timeout the
    // && stops before takeFirst(), which must not run on an empty list; otherwise the result is
    // the signal's own success flag.
    bool load(const QUrl& url) {
        QSignalSpy finished(m_window->page(), &QWebEnginePage::loadFinished);
        m_window->load(url);
        return finished.wait(kTimeout) && finished.takeFirst().at(0).toBool();
    }
    // Index 0 is the toolbar under test; initTestCase() checks that exactly one band exists.
    QWidget* band() const { return m_window->bands()->bandWindow(0); }
    QString focusName() const {
        QWidget* f = QApplication::focusWidget();
        return f ? f->accessibleName() : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_server.isRunning());
        // Set before the library is registered and the session created, so that configuration
        // found through this variable comes from the temporary folder and not from the user's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        // The toolbar library in a folder of its own, registered for the browser.
        const QString library = m_folder.filePath(QStringLiteral("libombrel.so"));
        QVERIFY(QFile::copy(QStringLiteral(DV_OMBREL_PATH), library));
        // RTLD_NOW resolves every function symbol at once, so a missing one fails here, with its
        // name in dlerror(), and not in the middle of a test.
        void* lib = dlopen(QFile::encodeName(library).constData(), RTLD_NOW);
        QVERIFY2(lib, dlerror());
        auto registerServer = reinterpret_cast<com::HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
        QVERIFY(registerServer);
        QCOMPARE(registerServer(), com::S_OK);
        dlclose(lib);
        m_first = m_server.addPage("first.html",
                                   "<!DOCTYPE html><html><body><p>The word <b id='w'>gematria</b> "
                                   "is in this page.</p></body></html>");
        m_second = m_server.addPage(
            "second.html", "<!DOCTYPE html><html><body><p>Another page.</p></body></html>");
        m_session = std::make_unique<host::BrowserSession>(m_storage.path());
        m_window = m_session->newWindow();
        m_window->show();
        // Without an active window QApplication::focusWidget() is null and press() has nothing to
        // send a key to.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Shows that the registration above took effect, although the handle used for it is
        // already closed.
        QCOMPARE(m_window->bands()->count(), 1);
        QVERIFY(load(m_first));
    }

    // A popup of the test before may have left the window inactive.
    void init() {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanupTestCase() {
        // Resetting the session here, and not leaving it to the member's destructor, ends it
        // before the bands are shut down.
        m_session.reset();
        host::shutdownBands();
    }

    void tabMovesThroughTheBandAndOnToThePage() {
        m_window->addressField()->setFocus();
        QTRY_VERIFY(m_window->addressField()->hasFocus());
        // F6 enters the band at its first control, where the focus shows.
        press(Qt::Key_F6);
        QTRY_COMPARE(focusName(), QStringLiteral("Ombrel Research"));
        QStringList path{focusName()};
        // Six Tabs after the starting control give a path of seven names, the band's whole tab
        // order.
        for (int i = 0; i < 6; ++i) {
            press(Qt::Key_Tab);
            path << focusName();
        }
        QCOMPARE(path,
                 (QStringList{"Ombrel Research", "Compute Value", "Value", "Add Word to Dictionary",
                              "Word", "List Indentical Values", "Cypher"}));
        // The last control's Tab moves on to the page.
        press(Qt::Key_Tab);
        QTRY_VERIFY(inside(m_window->view()));
        // Shift+Tab goes back the same way, and from the first control to the address.
        m_window->cycleFocus(true);
        QTRY_VERIFY(inside(band()));
        QCOMPARE(focusName(), QStringLiteral("Ombrel Research"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("Value"));
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that
        // pair.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("Compute Value"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(m_window->addressField()->hasFocus());
    }

    void f6CyclesAddressBandAndPage() {
        m_window->addressField()->setFocus();
        QTRY_VERIFY(m_window->addressField()->hasFocus());
        press(Qt::Key_F6);
        QTRY_VERIFY(inside(band()));
        press(Qt::Key_F6);
        QTRY_VERIFY(inside(m_window->view()));
        press(Qt::Key_F6);
        QTRY_VERIFY(m_window->addressField()->hasFocus());
        // The address arrives fully selected, so that typing replaces it.
        QCOMPARE(m_window->addressField()->selectedText(), m_window->addressField()->text());
    }

    void aFocusedButtonShowsItAndSpaceOrEnterPressesIt() {
        auto* compute = named<QToolButton>(band(), QStringLiteral("Compute Value"));
        QVERIFY(compute);
        // Taken while the focus is elsewhere, to compare with the same button once it is focused.
        const QImage before = compute->grab().toImage();
        // Into the band by F6, then Tab to the button.
        m_window->addressField()->setFocus();
        QTRY_VERIFY(m_window->addressField()->hasFocus());
        press(Qt::Key_F6);
        press(Qt::Key_Tab);
        QTRY_VERIFY(compute->hasFocus());
        QVERIFY(compute->grab().toImage() != before);
        // Space computes the page's selection.
        m_window->page()->runJavaScript(
            "{ const r = document.createRange();"
            "r.selectNodeContents(document.getElementById('w'));"
            "getSelection().removeAllRanges(); getSelection().addRange(r); }");
        // runJavaScript() returns before the script has run, so Space has to wait until the view
        // reports the selection.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->view()->hasSelection(), kTimeout);
        press(Qt::Key_Space);
        QCOMPARE(named<QLineEdit>(band(), QStringLiteral("Word"))->text(),
                 QStringLiteral("gematria"));
        // Enter on the menu button opens its menu.
        auto* menuButton = named<QToolButton>(band(), QStringLiteral("Ombrel Research"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(menuButton->hasFocus());
        QStringList shown;
        // The open menu runs its own event loop inside press(), so the timer is queued beforehand.
        // It fires in that loop, notes the entries and closes the menu, which lets press() return.
        // If no menu opened, shown stays empty and the comparison fails.
        QTimer::singleShot(0, [&shown] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                shown << a->text();
            menu->close();
        });
        press(Qt::Key_Return);
        QCOMPARE(shown, (QStringList{"Info", "Maintenance", "Preferences"}));
    }

    void addressKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier);
        QTest::newRow("Alt+D") << int(Qt::Key_D) << int(Qt::AltModifier);
    }
    void addressKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // Starting inside the page shows that the shortcut works while the web view has the
        // keyboard.
        m_window->view()->setFocus();
        QTRY_VERIFY(inside(m_window->view()));
        press(key, Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(m_window->addressField()->hasFocus());
        QCOMPARE(m_window->addressField()->selectedText(), m_first.toDisplayString());
    }

    void reloadBackAndForward() {
        for (int key : {int(Qt::Key_F5), int(Qt::Key_R)}) {
            QSignalSpy started(m_window->view(), &QWebEngineView::loadStarted);
            QSignalSpy finished(m_window->view(), &QWebEngineView::loadFinished);
            press(key, key == Qt::Key_R ? Qt::ControlModifier : Qt::NoModifier);
            QVERIFY(finished.wait(kTimeout));
            // The spies are new in each round, so a count of 1 means that one key press started
            // exactly one load.
            QCOMPARE(started.size(), 1);
            QCOMPARE(m_window->view()->url(), m_first);
        }
        // Puts m_second after m_first in the history, so that Back leads to the first and Forward
        // to the second.
        QVERIFY(load(m_second));
        m_window->view()->setFocus();
        press(Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->view()->url(), m_first, kTimeout);
        press(Qt::Key_Right, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->view()->url(), m_second, kTimeout);
        QVERIFY(load(m_first));
    }

    void findInPage() {
        m_window->view()->setFocus();
        press(Qt::Key_F, Qt::ControlModifier);
        QToolBar* bar = m_window->findBar();
        QTRY_VERIFY(bar->isVisible());
        auto* field = bar->findChild<QLineEdit*>(QStringLiteral("findText"));
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("gematria"));
        press(Qt::Key_Return);
        auto* status = bar->findChild<QLabel*>(QStringLiteral("findStatus"));
        // The word occurs once in first.html, hence "1 of 1". The result comes back from the
        // engine later, so the label is polled.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("1 of 1"), kTimeout);
        // With the old text selected, typing replaces it; otherwise the search would be for
        // "gematriaabsent".
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("absent"));
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Not found"), kTimeout);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!bar->isVisible());
        QTRY_VERIFY(inside(m_window->view()));
    }

    void zoomStaysWithTheWindow() {
        m_window->view()->setFocus();
        press(Qt::Key_Plus, Qt::ControlModifier);
        press(Qt::Key_Equal, Qt::ControlModifier);
        // Ctrl+= zooms in just as Ctrl++ does. Two steps go from 1.0 through 1.1 to 1.25; the
        // single step down further on lands on 1.1 again.
        QCOMPARE(m_window->zoom(), 1.25);
        QVERIFY(qFuzzyCompare(m_window->view()->zoomFactor(), 1.25));
        // Over a page of another host too.
        QUrl elsewhere = m_second;
        elsewhere.setHost(QStringLiteral("localhost"));
        // The engine keeps zoom factors by host, so a page of a new host shows the window's zoom
        // only if the window applies it again.
        QVERIFY(load(elsewhere));
        QTRY_VERIFY(qFuzzyCompare(m_window->view()->zoomFactor(), 1.25));
        // A new window (Ctrl+N) has its own zoom, and Ctrl+W closes it.
        const size_t windows = m_session->windows().size();
        press(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(m_session->windows().size(), windows + 1);
        host::MainWindow* other = m_session->windows().back();
        QVERIFY(QTest::qWaitForWindowActive(other));
        QCOMPARE(other->zoom(), 1.0);
        // The new window needs a focused widget of its own, or Ctrl+W would have no target.
        other->addressField()->setFocus();
        QTRY_VERIFY(other->addressField()->hasFocus());
        press(Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE(m_session->windows().size(), windows);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->view()->setFocus();
        press(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(m_window->zoom(), 1.1);
        press(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(m_window->zoom(), 1.0);
        QVERIFY(load(m_first));
    }

    void windowSize_data() {
        QTest::addColumn<QSize>("remembered");
        QTest::addColumn<QSize>("size");
        const QRect screen(0, 0, 1000, 800);
        // An invalid QSize stands for nothing remembered. The default is 80% of each side:
        // 1000x800 gives 800x640. A size of 3000x2000 is cut to the screen, while 50x40 is dropped
        // in favour of the default.
        QTest::newRow("first start: a share of the screen") << QSize() << QSize(800, 640);
        QTest::newRow("remembered") << QSize(700, 500) << QSize(700, 500);
        QTest::newRow("larger than the screen") << QSize(3000, 2000) << QSize(1000, 800);
        QTest::newRow("too small to use") << QSize(50, 40) << QSize(800, 640);
    }
    void windowSize() {
        QFETCH(QSize, remembered);
        QFETCH(QSize, size);
        QCOMPARE(host::windowSizeFor(QRect(0, 0, 1000, 800), remembered.isValid()
                                                                 ? std::optional(remembered)
                                                                 : std::nullopt),
                 size);
    }

    void aWindowOpensAtTheSizeTheLastWasLeftAt() {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        host::MainWindow* w = m_session->newWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), host::windowSizeFor(available, host::rememberedWindowSize()));
        w->resize(640, 420);
        // The window system may apply a resize later, so the size is polled before closing; the
        // closing size is the one remembered.
        QTRY_COMPARE(w->size(), QSize(640, 420));
        w->close();
        // Waits until the closed window has left the session's list and only m_window remains.
        QTRY_COMPARE(m_session->windows().size(), size_t(1));
        QCOMPARE(host::rememberedWindowSize(), QSize(640, 420));
        host::MainWindow* next = m_session->newWindow();
        // Checked without show(): the remembered size is already set when newWindow() returns.
        QCOMPARE(next->size(), QSize(640, 420));
        next->close();
        QTRY_COMPARE(m_session->windows().size(), size_t(1));
    }

    // Last: it closes every window.
    void ctrlQQuits() {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_window->addressField()->setFocus();
        press(Qt::Key_Q, Qt::ControlModifier);
        // No test may use m_window after this; cleanupTestCase() touches only the session.
        QTRY_VERIFY_WITH_TIMEOUT(m_session->windows().empty(), kTimeout);
    }
};

int main(int argc, char** argv) {
    dvtest::prepareEngine();
    // Qt WebEngine accepts custom URL schemes only before the application object exists, so this
    // must stay above QApplication.
    host::registerResScheme();
    QApplication app(argc, argv);
    TestBrowserKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserkeys.moc"
