/*
 * Checks the HTML pages held as resources and the objects that answer their window.external calls.
 * Page texts are compared directly, while the objects are mostly called by member name, as a
 * script would call them. Cases that need services create a PageFixture first, then the page
 * object, and look for the effect in the preference store, the archive, the test browser or the
 * fixture's record of dialogs, messages and posts. Dialog answers are queued before the call that
 * opens the dialog. The upload flag is set explicitly by the cases that depend on it.
 */
#include "PageFixture.h"
#include "navigation/Navigation.h"
#include "pages/IStaticPageObjects.h"
#include "pages/MaintenanceUIObj.h"
#include "pages/PageDialogs.h"
#include "pages/PreferencesUIObj.h"
#include "platform/browser/Automation.h"
#include "platform/module/Resources.h"
#include "prefs/PreferenceStore.h"
#include "prefs/UploadMode.h"
#include "support/TestBrowser.h"

#include <QRegularExpression>

using namespace dv;

namespace {

// The path has a blank in it, so the addresses compared in maintenanceButtons() cover a library
// path that holds more than letters and slashes.
const QString kLibrary = QStringLiteral("/opt/dodev avovo/libombrel.so");

// Decodes the resource as UTF-8, so the texts below are compared as characters and not as raw
// bytes.
QString page(int id) {
    return QString::fromUtf8(loadResource(QStringLiteral("HTML"), id));
}

} // namespace

class TestPageHosting : public QObject {
    Q_OBJECT
private slots:
    // The texts that users read, kept exactly, and the calls each page makes.
    void contentPages_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("texts");
        // Fragments are searched for one by one, so their order in the list does not matter. A
        // fragment with a line break pins the order of two statements: ChangeServer() runs first
        // and then the box is refilled from ServerName, so the page shows the server that applies
        // after the dialog.
        QTest::newRow("preferences")
            << 109
            << QStringList{"<%@ Transaction=required %>",
                           "<META NAME=\"VI60_defaultClientScript\" CONTENT=\"JavaScript\">",
                           "<BODY bgColor=\"#fafafa\" id=\"Preferences\" onload=",
                           ">Preferences<",
                           "Server:&nbsp;<INPUT id=\"server\" readOnly size=\"39\"",
                           "Page: <INPUT id=\"interfacepage\" readOnly size=\"23\"",
                           "value=\"Change \"",
                           "&nbsp; Send Additions Immediately",
                           "window.external.ChangeServer();\n    field(\"server\").value = "
                           "window.external.ServerName;",
                           "window.external.Upload = field(\"sendCheck\").checked;"};
        QTest::newRow("maintenance")
            << 112 << QStringList{"Maintenance Options",
                                  "value=\"Cyphers\"",
                                  "window.external.Import()",
                                  "value=\"Archive\"",
                                  "window.external.Export()",
                                  "id=\"Upload\" value=\"Upload\" style=\"WIDTH: 200px",
                                  "window.external.Upload()",
                                  "window.external.Description()"};
        // The address macro is joined in by literal concatenation, so the row follows the address
        // set for the build, both in the link and in the visible text.
        QTest::newRow("about") << 120
                               << QStringList{
                                      "Ombrel Research - Ridirezo Radurir",
                                      "create and share custom cyphers.<BR><BR>Suggestions, "
                                      "bugs and other comments should be sent to <A "
                                      "href=\"mailto:" DV_CONTACT_ADDRESS "\">" DV_CONTACT_ADDRESS
                                      "</A>"};
        // The list's window handle must be handed over before Initialize(), and the two-line
        // fragment fixes that order.
        QTest::newRow("cyphers") << 126
                                 << QStringList{
                                        "<U> Cypher Maintenance</U>",
                                        "classid=\"clsid:58DA8D8A-9D6A-101B-AFC0-4210102A8DA7\"",
                                        "WIDTH: 296px; HEIGHT: 104px",
                                        "<PARAM NAME=\"LabelEdit\" VALUE=\"0\">",
                                        "<PARAM NAME=\"_ExtentX\" VALUE=\"7832\">",
                                        "window.external.SetListViewHandle(list().hWnd);\n    "
                                        "window.external.Initialize();",
                                        "window.external.Cleanup();",
                                        "window.external.Edit();",
                                        "value=\"Delete\" style=\"WIDTH: 104px; HEIGHT: 24px\""};
        // Here each call takes the list's handle, Cleanup() included, while the cyphers page
        // passes it once through SetListViewHandle().
        QTest::newRow("archive") << 131
                                 << QStringList{
                                        "<U>Archive&nbsp;Options</U>",
                                        "Archive Data",
                                        "WIDTH: 526px; HEIGHT: 252px",
                                        "<PARAM NAME=\"LabelEdit\" VALUE=\"1\">",
                                        "window.external.ListViewWindowHandle(list().hWnd);\n    "
                                        "window.external.InitializeListView(list().hWnd);",
                                        "window.external.Cleanup(list().hWnd);",
                                        "value=\"Export\" style=\"WIDTH: 154px"};
        QTest::newRow("upload status")
            << 135
            << QStringList{"Upload Status", "<TEXTAREA id=\"TEXTAREA1\" name=\"TEXTAREA1\" "
                                            "rows=\"3\" cols=\"26\" style=\"WIDTH: 247px; HEIGHT: "
                                            "66px\">"};
        // The match is letter for letter, so "caluculated" stays as the page spells it; changing
        // it on one side only makes this row fail.
        QTest::newRow("format description")
            << 139
            << QStringList{"Toolbar Format Descriptions", "the string's caluculated value",
                           "<TD>\"word\" -</TD>",
                           "CypherDB.xml<BR>CypherSchema.xml<BR>Gematria.xml"
                           "<BR>Schema.xml",
                           "all archived words will be marked to be sent in the next bulk upload."};
        QTest::newRow("identical values")
            << 144
            << QStringList{"<U>View Similar</U>", "WIDTH: 529px; HEIGHT: 160px",
                           "<PARAM NAME=\"_ExtentY\" VALUE=\"4233\">",
                           "window.external.InitializeListView(list().hWnd);"};
    }
    // The search is case-sensitive and stops at the first fragment not found. QVERIFY2 prints that
    // fragment, as the bare expression would not tell which one it was.
    void contentPages() {
        QFETCH(int, id);
        QFETCH(QStringList, texts);
        const QString html = page(id);
        for (const QString& text : texts)
            QVERIFY2(html.contains(text), qPrintable(text));
    }

    // The page object is never given the browser. It is set on the fixture's carrier, and the
    // navigations recorded there show which page each call opened.
    void maintenanceButtons() {
        PageFixture f;
        auto browser = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
        f.carrier->put_Browser(browser.get());
        auto page = com::ComObject<IMaintenanceUIObj>::make<MaintenanceUIObj>();
        // The order of these names is the order of the expected addresses: Import gives page 214,
        // Export 215 and Description 217. Upload is called separately below because it is not
        // expected to navigate.
        for (const char* op : {"Import", "Export", "Description"})
            QCOMPARE(call(*page, op), com::S_OK);
        QCOMPARE(browser->navigations,
                 (QStringList{pageAddress(kLibrary, 214), pageAddress(kLibrary, 215),
                              pageAddress(kLibrary, 217)}));
        // Nothing unsent: the upload returns at once and shows nothing.
        f.addWord("sent", 1, "GoN", "", true);
        QCOMPARE(call(*page, "Upload"), com::S_OK);
        QVERIFY(f.ui->messages.empty());
        // Locals are destroyed in reverse order, so `browser` goes before `f`. The carrier is
        // handed null while both still exist.
        f.carrier->put_Browser(nullptr);
    }

    void staticPageObjects() {
        // The dispatch tables are static, so names and members can be read without creating an
        // object. Giving either interface a member that scripts can call makes this case fail.
        const std::pair<const com::InterfaceInfo*, const char*> tables[] = {
            {&IInfoUIObj::dispatchTable().info(), "IInfoUIObj"},
            {&IDescriptionUIObj::dispatchTable().info(), "IDescriptionUIObj"}};
        for (const auto& [info, name] : tables) {
            QCOMPARE(info->name(), QString::fromLatin1(name));
            QVERIFY(info->members().empty());
        }
        // The upload status page's object answers one property (what it says is tested
        // with real runs in the toolbar's tests).
        const com::InterfaceInfo& upload = IUploadUIObj::dispatchTable().info();
        QCOMPARE(upload.name(), QStringLiteral("IUploadUIObj"));
        QCOMPARE(upload.members().size(), size_t(1));
        auto status = com::ComObject<IUploadUIObj>::make<UploadUIObj>();
        com::Variant shown;
        QCOMPARE(callByName(*status, "Status", com::InvokeKind::PropertyGet, &shown), com::S_OK);
        QCOMPARE(shown.type(), com::VarType::String);
        auto info = com::ComObject<IInfoUIObj>::make<InfoUIObj>();
        // Asking the object for its interface must give the same pointer as the direct cast, not
        // merely some non-null one.
        QCOMPARE(info.as<IInfoUIObj>().get(), static_cast<IInfoUIObj*>(info.get()));
    }

    void preferencesRead() {
        PageFixture f;
        auto defaults = com::ComObject<IPreferencesUIObj>::make<PreferencesUIObj>();
        com::Variant server, pageName;
        callByName(*defaults, "ServerName", com::InvokeKind::PropertyGet, &server);
        callByName(*defaults, "Page", com::InvokeKind::PropertyGet, &pageName);
        // This case has written no preferences yet, so both values are the built-in defaults.
        QCOMPARE(server.toString(), defaultServer());
        QCOMPARE(pageName.toString(), QStringLiteral("gematria/upload.asp"));

        // Stored before the second object is made, so the check holds whether an object reads the
        // store when created or at each get.
        QVERIFY(productPreferences().WriteString(kPreferencesSection, kServerValue,
                                                 "http://127.0.0.1/"));
        auto page = com::ComObject<IPreferencesUIObj>::make<PreferencesUIObj>();
        // A script cannot change the server; only the dialog does.
        QCOMPARE(callByName(*page, "ServerName", com::InvokeKind::PropertyPut, nullptr,
                            "http://evil.example/"),
                 com::S_OK);
        QCOMPARE(callByName(*page, "Page", com::InvokeKind::PropertyPut, nullptr, "x.asp"),
                 com::S_OK);
        // Both puts report success, so only reading back shows that they had no effect: the server
        // is still the stored one, and the page is still the default instead of "x.asp".
        callByName(*page, "ServerName", com::InvokeKind::PropertyGet, &server);
        callByName(*page, "Page", com::InvokeKind::PropertyGet, &pageName);
        QCOMPARE(server.toString(), QStringLiteral("http://127.0.0.1/"));
        QCOMPARE(pageName.toString(), QStringLiteral("gematria/upload.asp"));
        QCOMPARE(call(*page, "Cleanup"), com::S_OK);
    }

    void changeServer_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("page");
        QTest::newRow("OK with new texts") << true << "http://127.0.0.1:8/"
                                           << "in.php";
        // These are the texts that changeServer() stores at its start. The two places must stay in
        // step, or this row no longer means "without changes".
        QTest::newRow("OK without changes") << true << "http://old/"
                                            << "old.asp";
        QTest::newRow("OK with empty texts") << true << ""
                                             << "";
        QTest::newRow("Cancel") << false << "http://127.0.0.1:8/"
                                << "in.php";
    }
    void changeServer() {
        QFETCH(bool, ok);
        QFETCH(QString, server);
        QFETCH(QString, page);
        PageFixture f;
        const PreferenceStore store = productPreferences();
        QVERIFY(store.WriteString(kPreferencesSection, kServerValue, "http://old/"));
        QVERIFY(store.WriteString(kPreferencesSection, kPageValue, "old.asp"));
        // Both words start out as sent, so any unsent word found at the end was marked by
        // ChangeServer.
        f.addWord("one", 1, "GoN", "", true);
        f.addWord("two", 2, "GoN", "", true);
        auto prefs = com::ComObject<IPreferencesUIObj>::make<PreferencesUIObj>();
        QStringList shown;
        // Stands in for the user: the handler runs inside the ChangeServer call below. It captures
        // locals by reference, so it must not outlive this function.
        f.ui->nextDialogs.push_back([&](ui::DialogModel& m) {
            // The cast is unchecked. It relies on ChangeServer opening the edit dialog, which the
            // comparison with kEditDialogId confirms afterwards.
            auto& edit = static_cast<EditModel&>(m);
            shown << edit.firstLabel() << edit.firstValue() << edit.secondLabel()
                  << edit.secondValue();
            // The texts are put into the model in the Cancel row too, so there the returned id
            // alone must keep them from being stored.
            edit.accept(server, page);
            return ok ? ui::kIdOk : ui::kIdCancel;
        });
        QCOMPARE(call(*prefs, "ChangeServer"), com::S_OK);
        QCOMPARE(f.ui->dialogsShown, std::vector<int>{kEditDialogId});
        QCOMPARE(shown, (QStringList{"Server", "http://old/", "Page", "old.asp"}));

        // The fallback "none" tells a missing value from an empty one. In the row with empty texts
        // the stored value must be "", so a removed entry would show up as "none" and fail.
        const QString storedServer = store.ReadString(kPreferencesSection, kServerValue, "none");
        const QString storedPage = store.ReadString(kPreferencesSection, kPageValue, "none");
        com::Variant shownServer;
        callByName(*prefs, "ServerName", com::InvokeKind::PropertyGet, &shownServer);
        QCOMPARE(storedServer, ok ? server : QString("http://old/"));
        QCOMPARE(storedPage, ok ? page : QString("old.asp"));
        // `prefs` was created before the change, so this also shows that an existing object
        // reports the new server and not the one it started with.
        QCOMPARE(shownServer.toString(), storedServer);
        com::Variant unsent;
        f.archive->Query(QStringLiteral("Object[@Sent = '0']"), &unsent);
        // Every OK marks every word unsent, even without a change; Cancel changes nothing.
        QCOMPARE(unsent.toDispatchArray().size(), std::size_t(ok ? 2 : 0));
    }

    void changePage() {
        PageFixture f;
        f.addWord("one", 1, "GoN", "", true);
        auto prefs = com::ComObject<IPreferencesUIObj>::make<PreferencesUIObj>();
        QStringList shown;
        // ChangePage uses the same model with only the first pair filled: the page is the first
        // value here, whereas in ChangeServer it is the second.
        f.ui->nextDialogs.push_back([&](ui::DialogModel& m) {
            auto& edit = static_cast<EditModel&>(m);
            shown << edit.firstLabel() << edit.firstValue() << edit.secondLabel()
                  << edit.secondValue();
            // The second text belongs to the blank pair, so it must not end up as the stored page.
            edit.accept("new.asp", "ignored");
            return ui::kIdOk;
        });
        QCOMPARE(call(*prefs, "ChangePage"), com::S_OK);
        QCOMPARE(shown, (QStringList{"Page", "gematria/upload.asp", "", ""}));
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kPageValue, "none"),
                 QStringLiteral("new.asp"));
        // Makes sure the word is still in the archive; with no records at all, the check for
        // unsent words would pass without proving anything.
        QCOMPARE(f.records().size(), 1);
        com::Variant unsent;
        f.archive->Query(QStringLiteral("Object[@Sent = '0']"), &unsent);
        // With no match the variant stays empty. Changing the page leaves the word marked as sent,
        // unlike an OK in ChangeServer.
        QVERIFY(unsent.isEmpty());
    }

    void uploadFlag_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void uploadFlag() {
        QFETCH(bool, on);
        PageFixture f;
        setUploadImmediately(on);
        auto prefs = com::ComObject<IPreferencesUIObj>::make<PreferencesUIObj>();
        com::Variant flag;
        QCOMPARE(callByName(*prefs, "Upload", com::InvokeKind::PropertyGet, &flag), com::S_OK);
        // A null string reads as false in a script.
        QCOMPARE(flag.toString(), on ? QStringLiteral("True") : QString());
        // A null QString compares equal to an empty one, so the comparison above cannot tell them
        // apart and null needs its own check.
        QCOMPARE(flag.toString().isNull(), !on);
        // The flag is not a member of the page object, so the "on" row would otherwise leave it
        // set for the cases that follow.
        setUploadImmediately(false);
    }

    void uploadSwitch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("posted");
        // The comparison is exact, with no trimming and no folding of case: "True" posts 1, while
        // "true" and "True " post 0 just as "False" does.
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("true in lower case") << "true" << 0;
        QTest::newRow("False") << "False" << 0;
        QTest::newRow("trailing blank") << "True " << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void uploadSwitch() {
        QFETCH(QString, text);
        QFETCH(int, posted);
        PageFixture f;
        // Starting from off gives the last check its meaning: even after "True" the flag must
        // still be off, because the put only posts a message.
        setUploadImmediately(false);
        auto prefs = com::ComObject<IPreferencesUIObj>::make<PreferencesUIObj>();
        QCOMPARE(callByName(*prefs, "Upload", com::InvokeKind::PropertyPut, nullptr, text),
                 com::S_OK);
        const ui::PostedMessage expected{ui::kUploadModeMessage, quintptr(posted), 0};
        // Comparing the whole list demands exactly one message. Text that does not count as on
        // still posts one carrying 0, so switching off is announced too.
        QCOMPARE(f.ui->posted, std::vector<ui::PostedMessage>{expected});
        // The toolbar changes the flag when it handles the message.
        QVERIFY(!uploadImmediately());
    }
};

// No widgets are created here, since the fixture's UI answers the dialogs, so an application
// object without a GUI is enough.
QTEST_GUILESS_MAIN(TestPageHosting)
#include "tst_pagehosting.moc"
