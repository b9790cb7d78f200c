/*
 * Plays the browser's part towards a band: it queries interfaces, sites the band in a host window,
 * shows, closes and focuses it, and hands it key messages. Tests build their own BandFixture,
 * whose site can be told to lack a window, a focus site, a command target or a service provider.
 * Siting is a separate step, so those switches are set first and siteIt is called after them. A
 * full site gives the band its toolbar window, a hidden reflection window and a browser, and the
 * site records the focus changes the band reports.
 */
#include "TestSite.h"
#include "ToolbarFixture.h"
#include "toolbar/NumyxBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

using namespace dv;

namespace {

// A band over the fixture's library, sited in a host window of its own.
struct BandFixture {
    // Members are destroyed in reverse order, so the library fixture and the host window outlast
    // the band and the site that work with them.
    ToolbarFixture f;
    QWidget host;
    com::ComPtr<NumyxBar> band;
    com::ComPtr<TestSite> site = com::ComObject<browser::IOleWindow>::make<TestSite>();

    BandFixture() {
        band = com::ComPtr<NumyxBar>::adopt(new NumyxBar());
        host.resize(640, 30);
        // Qt counts a child as visible only while its ancestors are shown, and the visibility
        // checks on the toolbar window rest on that.
        host.show();
        site->window = &host;
        site->browser = f.browser;
    }
    // A destructor's body runs before the members go, so the band lets go of its site while the
    // site, the host and the library still exist.
    ~BandFixture() {
        band->SetSite(nullptr);
        band.reset();
    }
    // TestSite is used through more than one interface, so the cast names the one that SetSite
    // receives.
    com::HRESULT siteIt() { return band->SetSite(static_cast<browser::IOleWindow*>(site.get())); }
    ToolbarWindow& toolbar() { return band->toolbar(); }
    // The returned pointer is borrowed: the local reference ends with the function, so it is good
    // for comparing while the band lives and must not be released. COM requires one IUnknown
    // address per object, which is what makes the comparison meaningful.
    com::IUnknown* identity() {
        com::ComPtr<com::IUnknown> unknown;
        band->QueryInterface(com::IID_IUnknown, unknown.putVoid());
        return unknown.get();
    }
};

} // namespace

class TestNumyxBar : public QObject {
    Q_OBJECT
private slots:
    void answersItsInterfaces_data() {
        QTest::addColumn<com::Guid>("iid");
        QTest::newRow("INumyxBar") << IID_INumyxBar;
        QTest::newRow("IInputObject") << browser::IID_IInputObject;
        QTest::newRow("IOleWindow") << browser::IID_IOleWindow;
        QTest::newRow("IDockingWindow") << browser::IID_IDockingWindow;
        QTest::newRow("IObjectWithSite") << browser::IID_IObjectWithSite;
        QTest::newRow("IDeskBand") << browser::IID_IDeskBand;
        QTest::newRow("IDispatch") << com::IID_IDispatch;
    }
    // Goes from the band to the asked interface and from there back to IUnknown, which must land
    // on the band's own identity. The band is not sited here, so it has to answer before it has a
    // window.
    void answersItsInterfaces() {
        QFETCH(com::Guid, iid);
        BandFixture b;
        com::ComPtr<com::IUnknown> p;
        QCOMPARE(b.band->QueryInterface(iid, p.putVoid()), com::S_OK);
        com::ComPtr<com::IUnknown> same;
        QCOMPARE(p->QueryInterface(com::IID_IUnknown, same.putVoid()), com::S_OK);
        QCOMPARE(same.get(), b.identity());
    }

    // The masks are sums of one-bit requests: 1, 2, 4 and 8 ask for the sizes, 0x10 for the title,
    // 0x20 for the mode flags and 0x40 for the background. So 0x7F sets all seven, and 0x60 is
    // 0x20 plus 0x40.
    void bandInfo_data() {
        QTest::addColumn<std::uint32_t>("mask");
        QTest::newRow("every flag") << std::uint32_t(0x7F);
        QTest::newRow("sizes only") << std::uint32_t(0x0F);
        QTest::newRow("background only") << std::uint32_t(0x40);
        QTest::newRow("title only") << std::uint32_t(0x10);
        QTest::newRow("mode flags and background") << std::uint32_t(0x60);
    }
    void bandInfo() {
        QFETCH(std::uint32_t, mask);
        BandFixture b;
        browser::DESKBANDINFO info;
        info.dwMask = mask;
        // The sevens, 0x77 and the T are markers that differ from the band's own answers, so a
        // field that was not asked for can be seen to keep its value.
        info.ptMinSize = info.ptMaxSize = info.ptIntegral = info.ptActual = {7, 7};
        info.dwModeFlags = 0x77;
        info.wszTitle[0] = u'T';
        QCOMPARE(b.band->GetBandInfo(0, 0, &info), com::S_OK);
        const auto pt = [](const browser::Point& p) { return QPoint(p.x, p.y); };
        QCOMPARE(pt(info.ptMinSize), (mask & 1) ? QPoint(250, 22) : QPoint(7, 7));
        QCOMPARE(pt(info.ptMaxSize), (mask & 2) ? QPoint(0, -1) : QPoint(7, 7));
        QCOMPARE(pt(info.ptIntegral), (mask & 4) ? QPoint(1, 1) : QPoint(7, 7));
        QCOMPARE(pt(info.ptActual), (mask & 8) ? QPoint(250, 22) : QPoint(7, 7));
        QCOMPARE(info.dwModeFlags, (mask & 0x20) ? 0x8u : 0x77u);
        // The background bit is cleared in the reply and the rest is kept: 0x7F comes back as
        // 0x3F, 0x0F unchanged. The title bit stays set too, although the title itself is left as
        // it was.
        QCOMPARE(info.dwMask, mask & ~0x40u);
        QCOMPARE(info.wszTitle[0], u'T');
        QCOMPARE(b.band->GetBandInfo(0, 0, nullptr), com::S_OK);
    }

    void simpleOperations() {
        BandFixture b;
        QCOMPARE(b.band->GetWindow(nullptr), com::E_INVALIDARG);
        QCOMPARE(b.band->ResizeBorderDW(nullptr, nullptr, false), com::E_NOTIMPL);
        QCOMPARE(b.band->ContextSensitiveHelp(true), com::S_OK);
        // Starts non-null so that the check after the call proves GetSite clears the pointer when
        // there is no site.
        void* out = reinterpret_cast<void*>(1);
        QCOMPARE(b.band->GetSite(browser::IID_IInputObjectSite, &out), com::E_FAIL);
        QCOMPARE(out, nullptr);
    }

    // The first four columns configure the site, the last three are the outcome. The row without a
    // focus site fails and yet leaves the windows standing, so a failed siting does not mean that
    // nothing was made. Without a command target or service provider the siting succeeds, just
    // with no browser.
    void setSite_data() {
        QTest::addColumn<bool>("windowFails");
        QTest::addColumn<bool>("inputSite");
        QTest::addColumn<bool>("commandTarget");
        QTest::addColumn<bool>("serviceProvider");
        QTest::addColumn<com::HRESULT>("result");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("browser");
        QTest::newRow("full site") << false << true << true << true << com::S_OK << true << true;
        QTest::newRow("no window") << true << true << true << true << com::E_FAIL << false << false;
        QTest::newRow("no focus site")
            << false << false << true << true << com::E_FAIL << true << false;
        QTest::newRow("no command target")
            << false << true << false << true << com::S_OK << true << false;
        QTest::newRow("no service provider")
            << false << true << true << false << com::S_OK << true << false;
    }
    void setSite() {
        QFETCH(bool, windowFails);
        QFETCH(bool, inputSite);
        QFETCH(bool, commandTarget);
        QFETCH(bool, serviceProvider);
        QFETCH(com::HRESULT, result);
        QFETCH(bool, windows);
        QFETCH(bool, browser);
        BandFixture b;
        b.site->windowFails = windowFails;
        b.site->inputSite = inputSite;
        b.site->commandTarget = commandTarget;
        b.site->serviceProvider = serviceProvider;
        QCOMPARE(b.siteIt(), result);
        QCOMPARE(b.toolbar().window() != nullptr, windows);
        QCOMPARE(b.band->reflectionWindow() != nullptr, windows);
        QCOMPARE(b.toolbar().browser() != nullptr, browser);
        if (windows) {
            // The reflection window is a hidden child of the site's window and fills it.
            QCOMPARE(b.band->reflectionWindow()->parentWidget(), &b.host);
            // isHidden speaks of the widget itself, whatever its ancestors do, so this does not
            // depend on the host being shown.
            QVERIFY(b.band->reflectionWindow()->isHidden());
            QCOMPARE(b.band->reflectionWindow()->geometry(), b.host.rect());
            window::WindowHandle h = 0;
            QCOMPARE(b.band->GetWindow(&h), com::S_OK);
            QCOMPARE(window::widgetOf(h), b.toolbar().window());
        }
    }

    void getSiteAndWithdrawal() {
        BandFixture b;
        QCOMPARE(b.siteIt(), com::S_OK);
        com::ComPtr<browser::IInputObjectSite> got;
        QCOMPARE(b.band->GetSite(browser::IID_IInputObjectSite, got.putVoid()), com::S_OK);
        QCOMPARE(static_cast<void*>(got.get()),
                 static_cast<void*>(static_cast<browser::IInputObjectSite*>(b.site.get())));
        // Dropped before the hook is set, so that this release is not taken for the band's.
        got.reset();
        // The browser is withdrawn before the site is released.
        bool browserHeldAtRelease = true;
        // The flag starts as true, so the test also fails if the hook is not called at all. The
        // hook asks both holders of the browser, the toolbar and the library's carrier.
        b.site->onRelease = [&] {
            com::ComPtr<com::IDispatch> held;
            b.f.library.carrier->get_Browser(held.put());
            browserHeldAtRelease = b.toolbar().browser() || held;
        };
        QCOMPARE(b.band->SetSite(nullptr), com::S_OK);
        // The hook refers to a local that is gone by the time the fixture's destructor withdraws
        // the site once more.
        b.site->onRelease = nullptr;
        QVERIFY(!browserHeldAtRelease);
        QCOMPARE(b.band->GetSite(browser::IID_IInputObjectSite, got.putVoid()), com::E_FAIL);
        // The windows stay until the band goes.
        QVERIFY(b.toolbar().window());
    }

    void showAndClose() {
        BandFixture b;
        QCOMPARE(b.siteIt(), com::S_OK);
        QWidget* bar = b.toolbar().window();
        // The host moves the toolbar window into its own band area.
        bar->setParent(&b.host);
        // Qt hides a widget that is given a new parent, so it is ShowDW that makes the toolbar
        // window visible, not the move.
        QCOMPARE(b.band->ShowDW(true), com::S_OK);
        QVERIFY(bar->isVisible());
        QCOMPARE(b.band->CloseDW(0), com::S_OK);
        QVERIFY(b.toolbar().window());
        QVERIFY(!bar->isVisible());
        QVERIFY(!b.band->shown());
        QCOMPARE(b.band->ShowDW(true), com::S_OK);
        QVERIFY(bar->isVisible());
    }

    void focus() {
        BandFixture b;
        QCOMPARE(b.siteIt(), com::S_OK);
        QWidget* bar = b.toolbar().window();
        bar->setParent(&b.host);
        b.band->ShowDW(true);
        // Declared after the fixture and so destroyed before the host, which must not be left to
        // delete a child that lives on the stack.
        QLineEdit outside(&b.host);
        outside.show();
        b.host.activateWindow();
        // Qt gives keyboard focus only within the active window, so the checks below have to wait
        // for activation.
        QVERIFY(QTest::qWaitForWindowActive(&b.host));

        b.toolbar().textBox()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), b.toolbar().textBox());
        QCOMPARE(b.band->HasFocusIO(), com::S_OK);
        QVERIFY(!b.site->focusReports.empty());
        QCOMPARE(b.site->focusReports.back(), std::make_pair(b.identity(), true));

        outside.setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), &outside);
        QCOMPARE(b.band->HasFocusIO(), com::S_FALSE);

        QCOMPARE(b.band->UIActivateIO(true, nullptr), com::S_OK);
        // Activating the band from outside lands on the drop-down handler, not in the text box
        // that had the focus before.
        QTRY_COMPARE(QApplication::focusWidget(), b.toolbar().dropDown());
        QCOMPARE(b.band->HasFocusIO(), com::S_OK);
    }

    // Tab goes back to the host, which moves the focus on through the band; the band
    // gives its focus up only for a Tab past its last control or before its first.
    void translateAccelerator_data() {
        // S_FALSE leaves the key to the host. Losing the focus is a separate outcome: the value
        // box passes Tab back and keeps the focus, the cypher list passes it back and gives the
        // focus up. For Shift+Tab both the drop-down handler and the first button count as the
        // front end.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<com::HRESULT>("result");
        QTest::addColumn<bool>("focusLost");
        const int down = int(browser::KeyMessageKind::KeyDown);
        const int up = int(browser::KeyMessageKind::KeyUp);
        QTest::newRow("Tab down in the value box")
            << "WGEDIT" << 0x09 << down << false << com::S_FALSE << false;
        QTest::newRow("Tab up in the value box")
            << "WGEDIT" << 0x09 << up << false << com::S_OK << false;
        QTest::newRow("letter in the value box")
            << "WGEDIT" << 0x41 << down << false << com::S_OK << false;
        QTest::newRow("Tab in the text box")
            << "CYPHERTEXT" << 0x09 << down << false << com::S_FALSE << false;
        QTest::newRow("letter in the text box")
            << "CYPHERTEXT" << 0x41 << down << false << com::S_OK << false;
        QTest::newRow("Tab in the drop-down handler")
            << "LOGODROPDOWN" << 0x09 << down << false << com::S_FALSE << false;
        QTest::newRow("Shift+Tab in the drop-down handler")
            << "LOGODROPDOWN" << 0x09 << down << true << com::S_FALSE << true;
        QTest::newRow("Tab in the cypher list, the last control")
            << "CYPHERTYPES" << 0x09 << down << false << com::S_FALSE << true;
        QTest::newRow("Shift+Tab in the cypher list")
            << "CYPHERTYPES" << 0x09 << down << true << com::S_FALSE << false;
        QTest::newRow("Shift+Tab on the first button")
            << "button 0" << 0x09 << down << true << com::S_FALSE << true;
        QTest::newRow("Space on the first button")
            << "button 0" << 0x20 << down << false << com::S_OK << false;
        QTest::newRow("outside the toolbar") << "" << 0x09 << down << false << com::S_OK << false;
    }
    void translateAccelerator() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, kind);
        QFETCH(bool, shift);
        QFETCH(com::HRESULT, result);
        QFETCH(bool, focusLost);
        BandFixture b;
        QCOMPARE(b.siteIt(), com::S_OK);
        // An empty name means the host window, which lies outside the toolbar; other names except
        // "button 0" are object names looked up below the toolbar window.
        QWidget* target = control.isEmpty() ? &b.host
                          : control == "button 0"
                              ? b.toolbar().button(0)
                              : b.toolbar().window()->findChild<QWidget*>(control);
        QVERIFY(target);
        b.site->focusReports.clear();
        // The message is built by hand and no control is focused first, so the band has to judge
        // by the message's target.
        browser::KeyMessage message;
        message.target = window::handleOf(target);
        message.kind = browser::KeyMessageKind(kind);
        message.virtualKey = std::uint32_t(key);
        message.modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        QCOMPARE(b.band->TranslateAcceleratorIO(&message), result);
        if (focusLost)
            QCOMPARE(b.site->focusReports,
                     (std::vector<std::pair<com::IUnknown*, bool>>{{b.identity(), false}}));
        else
            QVERIFY(b.site->focusReports.empty());
    }

    void reflectionWindowForwardsToTheToolbar() {
        BandFixture b;
        QCOMPARE(b.siteIt(), com::S_OK);
        b.toolbar().window()->setParent(&b.host);
        b.band->ShowDW(true);
        // A command sent to the reflection window reaches the toolbar's handling.
        const window::WindowHandle reflection = window::handleOf(b.band->reflectionWindow());
        // With nothing selected the command ends in a warning, and that single message is the
        // proof that it arrived.
        QVERIFY(window::send(reflection, wm::Command, commandParam(cmd::ComputeValue)));
        QCOMPARE(b.f.ui->messages.size(), size_t(1));
        QCOMPARE(b.f.ui->messages[0].text,
                 QStringLiteral("Currently there is not any text selected!"));
        // And so does a button's click, after the toolbar window has moved.
        b.f.select("Text", "ab");
        QTest::mouseClick(b.toolbar().button(1), Qt::LeftButton);
        QCOMPARE(b.toolbar().valueBox()->text(), QStringLiteral("25"));
    }
};

QTEST_MAIN(TestNumyxBar)
#include "tst_numyxbar.moc"
