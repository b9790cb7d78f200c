/*
 * Checks how a window loads, sites, sizes, shows, focuses and closes its bands. The loading tests
 * register a band in a registry home made anew for each test, load it through the BandHost of a
 * Window, and compare the band library's own call log with the calls expected. They clear that log
 * just before the step under test, so it holds that step's calls alone. The site, sizing and key
 * tests need no library and call BandSite, applyBandInfo and virtualKeyOf directly. Tests share
 * the process-wide library cache and environment, which init() and cleanup() put back between
 * them.
 */
#include "BandFixture.h"
#include "bands/BandHost.h"
#include "bands/BandSite.h"
#include "bands/BandSizing.h"
#include "bands/KeyTranslation.h"
#include "core/LibraryCache.h"
#include "platform/window/Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

using host::BandHost;

// Needed for com::Guid to travel through QVariant as a QTest data column (see
// theSiteAnswersItsFourInterfaces_data).
Q_DECLARE_METATYPE(com::Guid)

namespace {

// A class that the test library does not make: registered with that library's path, it gets as far
// as a loaded library and then fails for want of a class object.
constexpr com::Guid CLSID_Unoffered = com::Guid::literal("{0B0B0B0B-1111-2222-3333-555555555555}");

// A browser window as far as bands see it: a band area above a page that takes focus.
struct Window {
    // The whole widget tree hangs from this member: the layout makes bandArea and page its
    // children, so they are raw pointers that nobody else deletes.
    QWidget top;
    QWidget* bandArea = new QWidget;
    QLineEdit* page = new QLineEdit;
    // Declared last so that it is destroyed first, while the band area and the page that it was
    // given still exist.
    std::unique_ptr<BandHost> host;

    Window() {
        auto* layout = new QVBoxLayout(&top);
        new QVBoxLayout(bandArea);
        page->setObjectName(QStringLiteral("page"));
        layout->addWidget(bandArea);
        layout->addWidget(page);
        // The null is the browser: this window has none, which the band logs as "browser=no". The
        // page is passed so that Tab has somewhere to go when it leaves the band.
        host = std::make_unique<BandHost>(bandArea, nullptr, page);
        top.resize(640, 200);
    }
    // Keyboard focus works just in an active window, so the focus tests call this first and stop
    // if the window system does not activate it in time.
    bool showActive() {
        top.show();
        QApplication::setActiveWindow(&top);
        return QTest::qWaitForWindowActive(&top);
    }
    QLineEdit* edit() const { return bandWidget<QLineEdit>(kTestBandEditName); }
    QPushButton* button() const { return bandWidget<QPushButton>(kTestBandButtonName); }
    // Searches the whole tree below the band area, so it finds the band's inner widgets by object
    // name. The result is null while no band is loaded or when the widget is not of type W.
    template <class W> W* bandWidget(const char* name) const {
        return bandArea->findChild<W*>(QLatin1String(name));
    }
};

} // namespace

class TestBandHost : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_home = std::make_unique<BandRegistryHome>();
        qunsetenv(kTestBandFailVariable);
    }
    // Runs after a failed test too, so the next one starts without leftovers. The order counts: a
    // library is unused just when its bands are closed, and the registry home goes last, when
    // nothing loaded from it remains.
    void cleanup() {
        qunsetenv(kTestBandFailVariable);
        host::BandHost::closeAllBands();
        host::LibraryCache::instance().unloadUnused();
        m_home.reset();
    }

    void loadsSizesSitesAndShowsTheBand() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window w;
        QVERIFY(w.showActive());
        QCOMPARE(w.host->loadBands(), 1);
        QVERIFY(w.host->failures().isEmpty());
        QCOMPARE(w.host->name(0), QStringLiteral("Test Band"));
        // The log fixes the order of the contract: the band gets its site before it is asked for
        // its window, tells its sizes next, and is shown last.
        QCOMPARE(TestBandLibrary::log(),
                 QStringList({"CreateInstance", "SetSite(site)", "browser=no", "GetWindow",
                              "GetBandInfo", "ShowDW(1)"}));
        QWidget* band = w.host->bandWindow(0);
        QVERIFY(band);
        // The band made its window in the window that the site named: the band area.
        QCOMPARE(band->parentWidget(), w.bandArea);
        QVERIFY(w.bandArea->layout()->indexOf(band) >= 0);
        QCOMPARE(band->minimumSize(), QSize(kTestBandMinWidth, kTestBandMinHeight));
        QCOMPARE(band->maximumHeight(), kTestBandMaxHeight);
        QVERIFY(band->isVisible());
        QVERIFY(w.host->isShown(0));
    }

    void viewToggleShowsAndHidesTheBand() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window w;
        QVERIFY(w.showActive());
        QCOMPARE(w.host->loadBands(), 1);
        // The toggles are held by value, which lets them outlive the host further down.
        auto toggles = w.host->toggles();
        QCOMPARE(toggles.size(), 1u);
        QCOMPARE(toggles[0].name, QStringLiteral("Test Band"));
        QVERIFY(toggles[0].shown);
        TestBandLibrary::clearLog();
        toggles[0].setShown(false);
        QVERIFY(!w.host->bandWindow(0)->isVisible());
        QVERIFY(!w.host->isShown(0));
        toggles[0].setShown(true);
        QVERIFY(w.host->bandWindow(0)->isVisible());
        // Hiding and showing reach the same band object: there is no second CreateInstance and no
        // new SetSite.
        QCOMPARE(TestBandLibrary::log(), QStringList({"ShowDW(0)", "ShowDW(1)"}));
        // A toggle that outlives its window does nothing.
        w.host.reset();
        // Cleared once more because destroying the host has just logged the closing of the band.
        // What remains to be seen is whether the toggle adds anything.
        TestBandLibrary::clearLog();
        toggles[0].setShown(false);
        QVERIFY(TestBandLibrary::log().isEmpty());
    }

    void closingHidesUnsitesAndReleasesThenTheLibraryUnloads() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window w;
        QVERIFY(w.showActive());
        QCOMPARE(w.host->loadBands(), 1);
        // A QPointer turns null when its widget is deleted, so the check after closeBands() shows
        // that the window is gone at once and not at some later event.
        QPointer<QWidget> band = w.host->bandWindow(0);
        TestBandLibrary::clearLog();
        w.host->closeBands();
        // The band must let go of its site before the last release; "Destroyed" at the end shows
        // that the host kept no reference.
        QCOMPARE(TestBandLibrary::log(), QStringList({"ShowDW(0)", "SetSite(null)", "Destroyed"}));
        QVERIFY(!band);
        QCOMPARE(w.host->count(), 0);
        QCOMPARE(w.bandArea->layout()->count(), 0);
        // Closing a band releases its objects but leaves the library loaded. Unloading is a step
        // of its own, taken by the cache.
        QVERIFY(TestBandLibrary::isLoaded());
        host::LibraryCache::instance().unloadUnused();
        QVERIFY(!TestBandLibrary::isLoaded());
    }

    void destroyingTheWindowClosesItsBand() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        auto w = std::make_unique<Window>();
        // The host is a child of the band area and goes with it.
        static_cast<void>(w->host.release());
        QCOMPARE(w->bandArea->findChild<BandHost*>()->loadBands(), 1);
        TestBandLibrary::clearLog();
        w.reset();
        QCOMPARE(TestBandLibrary::log(), QStringList({"ShowDW(0)", "SetSite(null)", "Destroyed"}));
    }

    void eachWindowHasItsOwnBandFromOneLibrary() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window first, second;
        QCOMPARE(first.host->loadBands(), 1);
        QCOMPARE(second.host->loadBands(), 1);
        // One loaded library made both: its one log has both creations.
        QCOMPARE(TestBandLibrary::log().count("CreateInstance"), 2);
        // One library must not mean one shared band: each host has a separate window, placed in
        // its own band area.
        QVERIFY(first.host->bandWindow(0) != second.host->bandWindow(0));
        QCOMPARE(second.host->bandWindow(0)->parentWidget(), second.bandArea);
        first.host->closeBands();
        QVERIFY(second.host->bandWindow(0));
        // The second band still holds the library.
        host::LibraryCache::instance().unloadUnused();
        QVERIFY(TestBandLibrary::isLoaded());
        second.host->closeBands();
        host::LibraryCache::instance().unloadUnused();
        QVERIFY(!TestBandLibrary::isLoaded());
    }

    void atExitEveryWindowsBandIsClosedAndTheLibraryUnloaded() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window first, second;
        QCOMPARE(first.host->loadBands(), 1);
        QCOMPARE(second.host->loadBands(), 1);
        TestBandLibrary::clearLog();
        // The log goes with the library: read it through a reference of the test's own.
        void* keep = dlopen(DV_TESTBAND_PATH, RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(keep);
        host::shutdownBands();
        QCOMPARE(first.host->count() + second.host->count(), 0);
        QCOMPARE(TestBandLibrary::log().count("SetSite(null)"), 2);
        QCOMPARE(TestBandLibrary::log().count("Destroyed"), 2);
        // Shutting down asks the library whether it can be unloaded before letting it go.
        QVERIFY(TestBandLibrary::log().contains("DllCanUnloadNow"));
        dlclose(keep);
        // With the test's reference closed the library leaves memory, which proves that
        // shutdownBands() had given up its own. Were one left, it would still be loaded here.
        QVERIFY(!TestBandLibrary::isLoaded());
    }

    // The rows fail one step later each time: no path, a path that can't be opened, a library
    // without the entry points, a library without the class, and a band that returns E_FAIL
    // (0x80004005) from SetSite.
    void aFailingBandIsLeftOutAndSaysWhy_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("refuseSite");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no library registered")
            << QString() << true << false << "no library is registered for";
        QTest::newRow("library missing")
            << "/nonexistent/libband.so" << true << false << "cannot open shared object file";
        QTest::newRow("not a component library")
            << QStringLiteral(DV_WINDOW_LIB_PATH) << true << false << "is not a component library";
        QTest::newRow("no class object") << testBandPath() << false << false << "offers no band";
        QTest::newRow("site refused")
            << testBandPath() << true << true << "refused its site (0x80004005)";
    }
    void aFailingBandIsLeftOutAndSaysWhy() {
        QFETCH(QString, library);
        QFETCH(bool, offered);
        QFETCH(bool, refuseSite);
        QFETCH(QString, reason);
        BandRegistryHome::registerBand(offered ? CLSID_TestBand : CLSID_Unoffered, "Broken Band",
                                       library);
        // Set before loadBands(), since the band is made and sited inside that call. cleanup()
        // unsets it, so the refusal does not reach the next row.
        if (refuseSite)
            qputenv(kTestBandFailVariable, "SetSite");
        Window w;
        QSignalSpy failed(w.host.get(), &BandHost::bandFailed);
        // The expected warning must appear or QTest fails the row. The reason is escaped because
        // "(0x80004005)" would otherwise be read as a regular expression group.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
        QCOMPARE(w.host->loadBands(), 0);
        // One failure is reported in three ways: the signal, the failures() list and the warning.
        // The band area stays empty.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(w.host->failures().size(), 1);
        QVERIFY2(w.host->failures()[0].startsWith("Band \"Broken Band\""),
                 qPrintable(w.host->failures()[0]));
        QVERIFY2(w.host->failures()[0].contains(reason), qPrintable(w.host->failures()[0]));
        QCOMPARE(w.bandArea->layout()->count(), 0);
        if (refuseSite) // the refused band gets its site back and is released
            QCOMPARE(TestBandLibrary::log(), QStringList({"CreateInstance", "SetSite(site)",
                                                          "SetSite(null)", "Destroyed"}));
    }

    // Both classes name the same library, so this also shows that a class it refuses does not
    // spoil the library for the class it does offer.
    void aFailingBandLeavesTheOthers() {
        BandRegistryHome::registerBand(CLSID_Unoffered, "Broken Band", testBandPath());
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window w;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("offers no band"));
        QCOMPARE(w.host->loadBands(), 1);
        QCOMPARE(w.host->name(0), QStringLiteral("Test Band"));
        QCOMPARE(w.host->failures().size(), 1);
    }

    void valuesOfTheToolbarKeyThatNameNoClassAreSkipped() {
        reg::Key toolbar;
        QCOMPARE(reg::Key::create(reg::Root::LocalMachine,
                                  "Software\\Microsoft\\Internet Explorer\\Toolbar", &toolbar),
                 reg::ERROR_SUCCESS);
        // The Toolbar key holds band classes as value names but other settings too. "Locked" is no
        // class id, so it must be passed over without counting as a failure.
        QCOMPARE(toolbar.setValue("Locked", reg::Value::dword(1)), reg::ERROR_SUCCESS);
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window w;
        QCOMPARE(w.host->loadBands(), 1);
        QVERIFY(w.host->failures().isEmpty());
    }

    void keysPassThroughTheBandAndTabMovesToThePage() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window w;
        QCOMPARE(w.host->loadBands(), 1);
        QVERIFY(w.showActive());
        // The mouse reason matters: focus that arrives by Tab would activate the band, which then
        // moves it to its button, and the edit would not get the key.
        w.edit()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w.edit()->hasFocus());
        TestBandLibrary::clearLog();
        // The band claims a letter: its line edit gets it.
        QTest::keyClick(w.edit(), Qt::Key_A);
        QCOMPARE(w.edit()->text(), QStringLiteral("a"));
        // 65 is 0x41, the virtual key of A. The band sees both the press and the release before
        // the edit does, and the typed letter shows that the key was passed on.
        QCOMPARE(TestBandLibrary::log(), QStringList({"Key(down,65,edit)", "Key(up,65,edit)"}));
        // Tab: the band lets the browser have it and the page gets the focus.
        TestBandLibrary::clearLog();
        QTest::keyClick(w.edit(), Qt::Key_Tab);
        QTRY_VERIFY(w.page->hasFocus());
        // Just the first entry is compared, since the focus change adds entries of its own after
        // the Tab press (virtual key 9).
        QCOMPARE(TestBandLibrary::log().first(), QStringLiteral("Key(down,9,edit)"));
        QVERIFY(TestBandLibrary::log().contains("UIActivateIO(0)"));
        QCOMPARE(w.edit()->text(), QStringLiteral("a"));
    }

    void activationLetsTheBandChooseItsFocus() {
        BandRegistryHome::registerBand(CLSID_TestBand, "Test Band", testBandPath());
        Window w;
        QCOMPARE(w.host->loadBands(), 1);
        QVERIFY(w.showActive());
        // The focus starts outside the band, so that activate() has to bring it in.
        w.page->setFocus();
        TestBandLibrary::clearLog();
        w.host->activate(0);
        QTRY_VERIFY(w.button()->hasFocus());
        QCOMPARE(TestBandLibrary::log(), QStringList({"UIActivateIO(1)"}));
        // Leaving the band deactivates it.
        w.page->setFocus();
        QTRY_VERIFY(w.page->hasFocus());
        QCOMPARE(TestBandLibrary::log().last(), QStringLiteral("UIActivateIO(0)"));
        // Entering it from the keyboard activates it; a click does not.
        TestBandLibrary::clearLog();
        // The focus is aimed at the edit but ends on the button: arriving by Tab activates the
        // band, and the band picks the widget itself.
        w.edit()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.button()->hasFocus());
        QCOMPARE(TestBandLibrary::log().first(), QStringLiteral("UIActivateIO(1)"));
        w.page->setFocus();
        TestBandLibrary::clearLog();
        w.edit()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(w.edit()->hasFocus());
        // Just the absence of UIActivateIO(1) is checked, so a UIActivateIO(0) from leaving the
        // band earlier would not disturb the test.
        QVERIFY(!TestBandLibrary::log().contains("UIActivateIO(1)"));
    }

    // IUnknown comes on top of the four. IDeskBand belongs to the band's side of the contract and
    // IDispatch to neither, so both must be refused.
    void theSiteAnswersItsFourInterfaces_data() {
        QTest::addColumn<com::Guid>("iid");
        QTest::addColumn<bool>("answered");
        QTest::newRow("IUnknown") << com::IID_IUnknown << true;
        QTest::newRow("IOleWindow") << browser::IID_IOleWindow << true;
        QTest::newRow("IInputObjectSite") << browser::IID_IInputObjectSite << true;
        QTest::newRow("IOleCommandTarget") << browser::IID_IOleCommandTarget << true;
        QTest::newRow("IServiceProvider") << browser::IID_IServiceProvider << true;
        QTest::newRow("IDeskBand") << browser::IID_IDeskBand << false;
        QTest::newRow("IDispatch") << com::IID_IDispatch << false;
    }
    void theSiteAnswersItsFourInterfaces() {
        QFETCH(com::Guid, iid);
        QFETCH(bool, answered);
        QWidget area;
        // The site needs just a window to be queried; the browser and the focus callback may be
        // null.
        auto site = host::BandSite::make(window::handleOf(&area), nullptr, nullptr);
        com::ComPtr<com::IUnknown> out;
        QCOMPARE(site->QueryInterface(iid, out.putVoid()),
                 answered ? com::S_OK : com::E_NOINTERFACE);
        // A refusal must leave the out pointer null as well as return E_NOINTERFACE, because a
        // caller may test either.
        QCOMPARE(bool(out), answered);
    }

    void theSiteNamesItsWindowAndPassesFocusReportsUntilCutOff() {
        QWidget area;
        QList<bool> reports;
        auto site = host::BandSite::make(window::handleOf(&area), nullptr,
                                         [&](bool focus) { reports << focus; });
        window::WindowHandle handle = 0;
        QCOMPARE(site->GetWindow(nullptr), com::E_INVALIDARG);
        QCOMPARE(site->GetWindow(&handle), com::S_OK);
        QCOMPARE(window::widgetOf(handle), &area);
        site->OnFocusChangeIS(nullptr, true);
        site->OnFocusChangeIS(nullptr, false);
        QCOMPARE(reports, QList<bool>({true, false}));
        // No browser in this window: the service is refused, as is any other service.
        void* browser = &area;
        QCOMPARE(
            site->QueryService(browser::SID_SWebBrowserApp, browser::IID_IWebBrowser2, &browser),
            com::E_NOINTERFACE);
        QVERIFY(!browser);
        // A band may keep its site after the window is gone. Once disconnected, the site must fail
        // GetWindow, overwrite the old handle with kNoWindow, and drop focus reports, so the list
        // stays at the two made before.
        site->disconnect();
        QCOMPARE(site->GetWindow(&handle), com::E_FAIL);
        QCOMPARE(handle, window::kNoWindow);
        site->OnFocusChangeIS(nullptr, true);
        QCOMPARE(reports.size(), 2);
    }

    // Each row gives a mask, the points the band answers, and the limits that must follow. Without
    // DBIMF_VARIABLEHEIGHT the height is fixed.
    void bandInfoSizesTheWindow_data() {
        using namespace browser;
        QTest::addColumn<uint>("mask");
        QTest::addColumn<QPoint>("min");
        QTest::addColumn<QPoint>("max");
        QTest::addColumn<QPoint>("actual");
        QTest::addColumn<uint>("modeFlags");
        QTest::addColumn<QSize>("minSize");
        QTest::addColumn<QSize>("maxSize");
        const uint all = DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_ACTUAL | DBIM_MODEFLAGS;
        // QWIDGETSIZE_MAX is Qt's value for a widget without an upper limit, so it stands for "no
        // maximum" in the expected sizes.
        constexpr int none = QWIDGETSIZE_MAX;
        // A maximum of (0, 40) limits the height to 40 and leaves the width free: 0 is no limit on
        // the width, just as -1 is none on the height in the next row.
        QTest::newRow("variable height up to a maximum")
            << all << QPoint(200, 24) << QPoint(0, 40) << QPoint(320, 24)
            << uint(DBIMF_VARIABLEHEIGHT) << QSize(200, 24) << QSize(none, 40);
        QTest::newRow("variable height without limit")
            << all << QPoint(200, 24) << QPoint(0, -1) << QPoint(320, 24)
            << uint(DBIMF_VARIABLEHEIGHT) << QSize(200, 24) << QSize(none, none);
        // The actual height of 30 wins over the minimum of 24 and becomes both limits, so the
        // height can't change; the minimum width stays 200.
        QTest::newRow("fixed at the actual height")
            << all << QPoint(200, 24) << QPoint(0, -1) << QPoint(320, 30) << uint(DBIMF_NORMAL)
            << QSize(200, 30) << QSize(none, 30);
        QTest::newRow("maximum width")
            << all << QPoint(50, 20) << QPoint(400, -1) << QPoint(300, 20)
            << uint(DBIMF_VARIABLEHEIGHT) << QSize(50, 20) << QSize(400, none);
        // With no actual size in the mask, the minimum height of 22 is used as the fixed height.
        QTest::newRow("only a minimum, fixed at it")
            << uint(DBIM_MINSIZE) << QPoint(100, 22) << QPoint() << QPoint() << 0u << QSize(100, 22)
            << QSize(none, 22);
        // The points are filled in but the mask is 0, so they must be ignored and the widget keeps
        // Qt's default limits.
        QTest::newRow("nothing said") << 0u << QPoint(100, 22) << QPoint(1, 1) << QPoint(5, 5) << 0u
                                      << QSize(0, 0) << QSize(none, none);
    }
    void bandInfoSizesTheWindow() {
        QFETCH(uint, mask);
        QFETCH(QPoint, min);
        QFETCH(QPoint, max);
        QFETCH(QPoint, actual);
        QFETCH(uint, modeFlags);
        QFETCH(QSize, minSize);
        QFETCH(QSize, maxSize);
        browser::DESKBANDINFO info;
        info.dwMask = mask;
        info.ptMinSize = {min.x(), min.y()};
        info.ptMaxSize = {max.x(), max.y()};
        info.ptActual = {actual.x(), actual.y()};
        info.dwModeFlags = modeFlags;
        QWidget band;
        host::applyBandInfo(&band, info);
        QCOMPARE(band.minimumSize(), minSize);
        QCOMPARE(band.maximumSize(), maxSize);
        // The actual width is a starting size and not a limit, so it is compared just where the
        // mask offers it.
        if (mask & browser::DBIM_ACTUAL)
            QCOMPARE(band.width(), actual.x());
    }

    void aBandAsksForItsOwnBackground_data() {
        QTest::addColumn<uint>("mask");
        QTest::addColumn<bool>("painted");
        QTest::newRow("kept the background flag")
            << uint(browser::DBIM_BKCOLOR | browser::DBIM_MODEFLAGS) << true;
        // The mode flags still ask for a colour here, but the mask lacks DBIM_BKCOLOR, and that
        // alone must leave the palette untouched.
        QTest::newRow("cleared it") << uint(browser::DBIM_MODEFLAGS) << false;
    }
    void aBandAsksForItsOwnBackground() {
        QFETCH(uint, mask);
        QFETCH(bool, painted);
        browser::DESKBANDINFO info;
        info.dwMask = mask;
        info.dwModeFlags = browser::DBIMF_BKCOLOR | browser::DBIMF_VARIABLEHEIGHT;
        // A COLORREF keeps red in its lowest byte: 0x00332211 is red 0x11, green 0x22, blue 0x33.
        // Reading it as RGB would swap red and blue.
        info.crBkgnd = 0x00332211;
        QWidget band;
        // Read before applyBandInfo, so the unpainted row compares with the widget's own colour
        // and not with a fixed one.
        const QColor before = band.palette().color(band.backgroundRole());
        host::applyBandInfo(&band, info);
        QCOMPARE(band.autoFillBackground(), painted);
        QCOMPARE(band.palette().color(band.backgroundRole()),
                 painted ? QColor(0x11, 0x22, 0x33) : before);
    }

    // Two pairs share a code: Qt tells Backtab from Tab and Enter from Return, while the virtual
    // keys are 0x09 and 0x0D for both. A key without a counterpart gives 0.
    void qtKeysBecomeVirtualKeys_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<uint>("virtualKey");
        QTest::newRow("A") << int(Qt::Key_A) << 0x41u;
        QTest::newRow("Z") << int(Qt::Key_Z) << 0x5Au;
        QTest::newRow("0") << int(Qt::Key_0) << 0x30u;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0x09u;
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << 0x09u;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0x0Du;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 0x0Du;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0x1Bu;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0x2Eu;
        QTest::newRow("F5") << int(Qt::Key_F5) << 0x74u;
        QTest::newRow("unmapped") << int(Qt::Key_VolumeUp) << 0u;
    }
    void qtKeysBecomeVirtualKeys() {
        QFETCH(int, qtKey);
        QFETCH(uint, virtualKey);
        QCOMPARE(host::virtualKeyOf(qtKey), virtualKey);
    }

private:
    // Held by pointer because its lifetime is one test, not that of the test object: init() makes
    // it and cleanup() ends it.
    std::unique_ptr<BandRegistryHome> m_home;
};

// The tests use widgets, for which this macro sets up a QApplication before running the slots. The
// moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestBandHost)
#include "tst_bandhost.moc"
