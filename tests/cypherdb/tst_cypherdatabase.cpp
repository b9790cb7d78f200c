/*
 * Tests the cypher database through its COM-style interface against real files in temporary
 * folders, with headless UI services standing in for the user. Most tests open a database on a
 * folder, import small text files of letter and value lines, then check three things: the returned
 * code, the exact bytes of the database file, and the messages or dialogs the UI recorded. The
 * edit tests queue callbacks that play the user inside each dialog. Further database objects
 * opened on the same folder play other processes, so the file on disk is the only state they
 * share.
 */
#include "core/CypherType.h"
#include "core/NumberRule.h"
#include "cypherdb/CypherDatabase.h"
#include "cypherdb/CypherEditModel.h"
#include "platform/files/AtomicFile.h"
#include "platform/module/Resources.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/xml/XmlDocument.h"
#include "support/FileSizeLimit.h"
#include "support/StrictXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace dv;

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file is
// not mistaken for an empty one in a comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// Replaces what the file held before. The check macros return from this helper only: a failure
// marks the running test as failed, but the caller still goes on with its next line.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The name goes between apostrophes as it is, so a name that holds an apostrophe gives an
// expression that does not parse. One test relies on that; names with quotes otherwise go through
// xml::xpathLiteral.
QString nameQuery(const QString& name) {
    return QStringLiteral("Cypher[@Name = '%1']").arg(name);
}

// A fresh database object over a temporary folder, with headless UI services.
struct Fixture {
    // Members are destroyed in reverse order: the database goes first, while the UI services and
    // the folder still exist.
    QTemporaryDir dir;
    ui::ScopedHeadlessUi ui;
    // Created but not opened, so a test can put files into the folder first, or check what an
    // unopened database does.
    com::ComPtr<CypherDatabase> db = com::ComObject<ICypherDatabase>::make<CypherDatabase>();

    QString path(const QString& name) const { return dir.filePath(name); }
    QString dbFile() const { return path("CypherDB.xml"); }
    com::HRESULT open() { return db->OpenCypherDatabase(dir.path()); }
    // Calls that leave the name out share c.txt and overwrite it. A test that needs two import
    // files at once has to name one of them.
    QString cypherFile(const QByteArray& content, const QString& name = "c.txt") {
        writeFile(path(name), content);
        return path(name);
    }
    // Compares with the exact outcome, because a refused import can also return a success code
    // such as CYPHER_S_NOT_ADDED. Checking only for success would not notice that nothing was
    // added.
    void import(const QByteArray& content, const QString& name, com::HRESULT outcome = com::S_OK) {
        QCOMPARE(db->AddCypher(cypherFile(content), name), outcome);
    }
    // The result code is dropped here; tests that care about it call GetCypherNames themselves.
    QStringList names() {
        com::Variant v;
        db->GetCypherNames(&v);
        return v.toStringArray();
    }
    std::vector<com::ComPtr<ICypherType>> cyphers() {
        com::Variant v;
        db->GetCyphers(&v);
        std::vector<com::ComPtr<ICypherType>> out;
        for (const auto& d : v.toDispatchArray())
            out.push_back(d.as<ICypherType>());
        return out;
    }
};

// The sum starts at 0, so text without any valued letter and a call that writes nothing both read
// as 0.
std::int32_t valueOf(ICypherType& c, const QString& text) {
    std::int32_t v = 0;
    c.GetCypherEquivalent(text, &v);
    return v;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Each test builds its own folder and UI services, so no test
// depends on what another one left behind.
class TestCypherDatabase : public QObject {
    Q_OBJECT
private slots:
    void freshFolderGetsBothTemplates() {
        Fixture f;
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(readAll(f.path("CypherSchema.xml")), loadResource("CYPHERSCHEMA", 243));
        QCOMPARE(readAll(f.dbFile()), loadResource("CYPHERDATABASE", 244));
        // The sizes pin the embedded templates themselves. The comparisons above would still hold
        // if a resource and the file written from it changed together.
        QCOMPARE(loadResource("CYPHERDATABASE", 244).size(), 93);
        QCOMPARE(loadResource("CYPHERSCHEMA", 243).size(), 826);
        QVERIFY(loadResource("CYPHERDATABASE", 244)
                    .startsWith("<?xml version = \"1.0\" encoding = \"UTF-8\"?>\r\n"));
        QVERIFY(f.names().isEmpty());
        QVERIFY(f.cyphers().empty());
        QCOMPARE(f.db->databasePath(), f.dbFile());
    }

    void existingFilesAreNeverTouched() {
        Fixture f;
        writeFile(f.dbFile(), "<root xmlns=\"x-schema:CypherSchema.xml\"><Cypher "
                              "Name=\"Heb\"><Content Alpha=\"A\" Value=\"1\"/></Cypher></root>");
        // This text is not a schema at all, which shows that opening neither replaces nor repairs
        // a schema file that exists.
        writeFile(f.path("CypherSchema.xml"), "custom");
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(readAll(f.path("CypherSchema.xml")), QByteArray("custom"));
        // With only the schema missing, opening again must restore that one file and leave the
        // database next to it alone, so Heb is still listed.
        QFile::remove(f.path("CypherSchema.xml"));
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(readAll(f.path("CypherSchema.xml")), loadResource("CYPHERSCHEMA", 243));
        QCOMPARE(f.names(), QStringList{"Heb"});
    }

    // Files that cannot be read open with success and behave as an empty database.
    void unreadableDatabases_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not well-formed") << QByteArray("<root><Cypher Name=\"x\">");
        // The length is given because the first byte is zero; without it the array would end there
        // and this row would repeat the empty one.
        QTest::newRow("binary") << QByteArray("\x00\x9f\xff\x01\x02", 5);
        QTest::newRow("other document element") << QByteArray(
            "<cyphers><Cypher Name=\"x\"><Content Alpha=\"A\" Value=\"1\"/></Cypher></cyphers>");
    }
    void unreadableDatabases() {
        QFETCH(QByteArray, content);
        Fixture f;
        writeFile(f.dbFile(), content);
        QCOMPARE(f.open(), com::S_OK);
        QVERIFY(f.names().isEmpty());
        QVERIFY(f.cyphers().empty());
        // The import is refused with a success code and the file keeps its bytes, so damaged
        // content is not overwritten by a new, nearly empty database.
        f.import("A,1\n", "New", CYPHER_S_NOT_ADDED);
        QVERIFY(f.names().isEmpty());
        QCOMPARE(readAll(f.dbFile()), content);
        QVERIFY(f.ui->posted.empty());
        // A query that finds nothing succeeds and leaves the output as it was. The preset text
        // tells this apart from a call that clears it.
        QString text = "untouched";
        QCOMPARE(f.db->GetFileData(nameQuery("x"), &text), com::S_OK);
        QCOMPARE(text, QStringLiteral("untouched"));
        QCOMPARE(f.db->RemoveItem(nameQuery("x")), com::S_OK);
        QCOMPARE(readAll(f.dbFile()), content);
    }

    // Opening reports success even for a broken file, so lastError is where a caller can learn
    // that parsing failed.
    void parseFailureIsKeptAsLastError() {
        Fixture f;
        writeFile(f.dbFile(), "<root>");
        QCOMPARE(f.open(), com::S_OK);
        QVERIFY(f.db->lastError().startsWith("Error: \n  HRESULT = 0x"));
        QVERIFY(f.db->lastError().contains("Error Description: "));
    }

    void largeDatabaseOpens() {
        Fixture f;
        QFile file(f.dbFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<root xmlns=\"x-schema:CypherSchema.xml\"><!--");
        // 200 blocks of 1 MiB make a comment of 209,715,200 bytes ahead of the only cypher. The
        // name can be found only if the parser gets through all of it, so the 1 MiB limit for
        // import files must not apply to the database.
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i)
            file.write(block);
        file.write("--><Cypher Name=\"Big\"/></root>");
        file.close();
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(f.names(), QStringList{"Big"});
    }

    void everyOperationNeedsAnOpenDatabase() {
        Fixture f;
        com::Variant v;
        QString s;
        // The import file exists and is valid, so the error can only come from the database not
        // being open.
        QCOMPARE(f.db->AddCypher(f.cypherFile("A,1\n"), "x"), com::E_POINTER);
        QCOMPARE(f.db->GetCyphers(&v), com::E_POINTER);
        QCOMPARE(f.db->GetCypherNames(&v), com::E_POINTER);
        QCOMPARE(f.db->RemoveItem("*"), com::E_POINTER);
        QCOMPARE(f.db->GetFileData("*", &s), com::E_POINTER);
        QCOMPARE(f.db->Edit("*"), com::E_POINTER);
        QVERIFY(v.isEmpty());
        // A refused call must not create the database file as a side effect, nor show the user a
        // box.
        QVERIFY(!QFile::exists(f.dbFile()));
        QVERIFY(f.ui->messages.empty());
    }

    void importBuildsCyphers() {
        Fixture f;
        f.open();
        // The lines cover both cases of one letter, a negative value and an entry of several
        // characters.
        f.import("A,1\r\na,2\r\nb,-2\r\nZeta,26\r\n", "Mine");
        QCOMPARE(f.ui->posted, (std::vector<ui::PostedMessage>{{3025, 0, 0}}));
        // The file holds every line, the later line for a letter wins when valuing.
        xml::Document saved;
        QVERIFY(saved.load(f.dbFile()));
        const auto cypher = saved.documentElement().childElements().at(0);
        QCOMPARE(cypher.attributeOr(u"Name"), QStringLiteral("Mine"));
        QCOMPARE(cypher.childElements().size(), size_t(4));
        QCOMPARE(cypher.childElements()[3].attributeOr(u"Alpha"), QStringLiteral("Zeta"));
        auto cyphers = f.cyphers();
        QCOMPARE(cyphers.size(), size_t(1));
        QString name;
        cyphers[0]->get_Name(&name);
        QCOMPARE(name, QStringLiteral("Mine"));
        // A and a count as one letter and the later line gives both 2, b gives -2, the space
        // nothing and z 26, so the sum is 28. Zeta counts for its first letter only: if it also
        // valued its last one, a would be 26 here.
        QCOMPARE(valueOf(*cyphers[0], "Aab z"), 2 + 2 - 2 + 26);
    }

    void emptyFileAddsCypherWithoutLetters() {
        Fixture f;
        f.open();
        f.import("", "Nothing");
        QCOMPARE(f.names(), QStringList{"Nothing"});
        // A cypher that is found but has no letters sets the output to a null string, unlike a
        // query without a match, which leaves it alone.
        QString text = "x";
        QCOMPARE(f.db->GetFileData(nameQuery("Nothing"), &text), com::S_OK);
        QVERIFY(text.isNull());
    }

    void importErrorsShowTheirBox() {
        Fixture f;
        f.open();
        QCOMPARE(f.db->AddCypher(f.path("missing.txt"), "x"), CYPHER_S_NOT_ADDED);
        // A folder is a path that exists but cannot be read as a file, and must end in the same
        // box as a missing one.
        QCOMPARE(f.db->AddCypher(f.dir.path(), "folder"), CYPHER_S_NOT_ADDED);
        QCOMPARE(f.ui->messages.size(), size_t(2));
        for (const auto& m : f.ui->messages) {
            QCOMPARE(m.text, QStringLiteral("Unable to open the selected import file!"));
            QCOMPARE(m.caption, QStringLiteral("Import Error"));
            QCOMPARE(m.icon, ui::Icon::Exclamation);
        }
        QVERIFY(f.names().isEmpty());
        QCOMPARE(readAll(f.dbFile()), loadResource("CYPHERDATABASE", 244));
    }

    // The import's box and the cypher-list message reach the user only once the change is
    // over: another writer of the same file gets the lock meanwhile, and the list finds
    // the new cypher saved.
    void userIsToldOnceTheStoreIsFree_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("posted");
        QTest::newRow("import error box")
            << QByteArray() << QStringLiteral("Import Error") << false;
        QTest::newRow("cypher-list message") << QByteArray("A,1\n") << QString() << true;
    }
    void userIsToldOnceTheStoreIsFree() {
        QFETCH(QByteArray, content);
        QFETCH(QString, caption);
        QFETCH(bool, posted);
        // Answers as the user would, and meanwhile tries the store through another object.
        struct ProbingUi : ui::HeadlessUi {
            com::ComPtr<CypherDatabase> other;
            std::vector<com::HRESULT> probes;
            QStringList namesSeen;
            void probe() {
                // The query matches nothing, so the probe goes through a removal without altering
                // the file that the test checks.
                probes.push_back(other->RemoveItem(QStringLiteral("Cypher[@Name = 'none']")));
                com::Variant names;
                other->GetCypherNames(&names);
                namesSeen = names.toStringArray();
            }
            void messageBox(const ui::MessageBox& box) override {
                // Probes first and records afterwards, so the base class still collects the
                // messages and posts that the checks count.
                probe();
                HeadlessUi::messageBox(box);
            }
            void postToToolbar(const ui::PostedMessage& message) override {
                probe();
                HeadlessUi::postToToolbar(message);
            }
        };
        QTemporaryDir dir;
        auto owned = std::make_unique<ProbingUi>();
        // Ownership moves into the UI services on the next line; this reference stays valid
        // because the object itself is not moved.
        ProbingUi& probing = *owned;
        auto previous = ui::setServices(std::move(owned));
        const auto db = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        probing.other = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        QCOMPARE(db->OpenCypherDatabase(dir.path()), com::S_OK);
        QCOMPARE(probing.other->OpenCypherDatabase(dir.path()), com::S_OK);
        // With a short timeout, a lock that is still held turns into a failed probe instead of a
        // long wait. Both objects run on this one thread, so waiting longer could not help.
        probing.other->setLockTimeout(std::chrono::milliseconds(200));
        const QString file = dir.filePath("c.txt");
        if (!content.isNull())
            writeFile(file, content);
        // The result is not compared because the two rows end differently; the probes and the
        // recorded UI calls carry the test.
        db->AddCypher(file, "New");
        // Kept alive for the checks below.
        const std::unique_ptr<ui::UiServices> mine = ui::setServices(std::move(previous));

        // The braces make a list with one element, so this demands exactly one probe and that it
        // succeeded.
        QCOMPARE(probing.probes, std::vector<com::HRESULT>{com::S_OK});
        QCOMPARE(probing.messages.size(), size_t(caption.isEmpty() ? 0 : 1));
        if (!caption.isEmpty())
            QCOMPARE(probing.messages.front().caption, caption);
        QCOMPARE(probing.posted.size(), size_t(posted ? 1 : 0));
        QCOMPARE(probing.namesSeen, posted ? QStringList{"New"} : QStringList{});
    }

    // A name in use is refused before its file is read; two cyphers of one name come only
    // from a file written elsewhere, and a removal takes the first.
    void duplicateNamesAndRemoval() {
        Fixture f;
        f.open();
        f.import("A,1\n", "Twin");
        f.import("A,2\n", "Other");
        const QByteArray twinOnce = readAll(f.dbFile());
        f.import("A,3\n", "Twin", CYPHER_S_NAME_IN_USE);
        // GoN counts as in use although this test never imported it. The missing file brings up no
        // box, which shows that the name is checked before the file is opened.
        QCOMPARE(f.db->AddCypher(f.path("missing.txt"), "GoN"), CYPHER_S_NAME_IN_USE);
        QVERIFY(f.ui->messages.empty());
        QCOMPARE(readAll(f.dbFile()), twinOnce);
        // The spelling in lower case is accepted, so names are compared with regard to case.
        QCOMPARE(f.db->AddCypher(f.cypherFile("A,3\n"), "gon"), com::S_OK);
        QCOMPARE(f.db->RemoveItem(nameQuery("gon")), com::S_OK);
        QByteArray twice = readAll(f.dbFile());
        // Writes the second Twin straight into the file, since an import would refuse it. The open
        // database must pick it up without being opened again.
        twice.replace("</root>", "<Cypher Name=\"Twin\"><Content Alpha=\"A\" Value=\"3\"/>"
                                 "</Cypher></root>");
        QVERIFY(files::writeAtomically(f.dbFile(), twice));
        QCOMPARE(f.names(), (QStringList{"Twin", "Other", "Twin"}));
        QCOMPARE(f.db->RemoveItem(nameQuery("Twin")), com::S_OK);
        QCOMPARE(f.names(), (QStringList{"Other", "Twin"}));
        // The value 3 belongs to the Twin added by hand, so the removal took the imported one,
        // whose value was 1.
        QCOMPARE(valueOf(*f.cyphers()[1], "A"), 3);
        // Removal posts nothing: the page refreshes and posts itself.
        QCOMPARE(f.ui->posted.size(), size_t(3));
        const QByteArray before = readAll(f.dbFile());
        // Removing a name that is not there counts as success and must leave the file's bytes
        // unchanged.
        QCOMPARE(f.db->RemoveItem(nameQuery("Nobody")), com::S_OK);
        QCOMPARE(readAll(f.dbFile()), before);
        // A new object has only the file to go by, so this proves that the removal was saved and
        // not just made in memory.
        com::ComPtr<CypherDatabase> again = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        again->OpenCypherDatabase(f.dir.path());
        com::Variant names;
        again->GetCypherNames(&names);
        QCOMPARE(names.toStringArray(), (QStringList{"Other", "Twin"}));
    }

    void fileDataIsTheExportForm() {
        Fixture f;
        f.open();
        f.import("A,1\r\nB,-2\r\n", "Two");
        QString text;
        QCOMPARE(f.db->GetFileData(nameQuery("Two"), &text), com::S_OK);
        QCOMPARE(text, QStringLiteral("A,1\r\nB,-2\r\n"));
    }

    void queriesThatCannotParseFail() {
        Fixture f;
        f.open();
        f.import("A,1\n", "it's");
        const QByteArray before = readAll(f.dbFile());
        // The apostrophe in the name ends the literal early and the query becomes malformed.
        // Unlike a query without a match, this gives a failure code, which is negative, and
        // changes neither the file nor the output.
        QVERIFY(f.db->RemoveItem(nameQuery("it's")) < 0);
        QVERIFY(!f.db->lastError().isEmpty());
        QCOMPARE(readAll(f.dbFile()), before);
        QString text = "kept";
        QVERIFY(f.db->GetFileData(nameQuery("it's"), &text) < 0);
        QCOMPARE(text, QStringLiteral("kept"));
        // The same name through a safe literal is found.
        QCOMPARE(
            f.db->RemoveItem(QStringLiteral("Cypher[@Name = %1]").arg(xml::xpathLiteral(u"it's"))),
            com::S_OK);
        QVERIFY(f.names().isEmpty());
    }

    void badContentIsSkipped() {
        Fixture f;
        // The first Content has no value and the second no letter; both are skipped along with the
        // text and the note. AB is therefore 0 + 7 = 7. The Cypher without a name is still listed,
        // with an empty one.
        writeFile(f.dbFile(),
                  "<root><Cypher Name=\"C\">text<Content Alpha=\"A\"/><Content Value=\"5\"/>"
                  "<!-- note --><Content Alpha=\"B\" Value=\"7\"/></Cypher><Cypher/></root>");
        f.open();
        auto cyphers = f.cyphers();
        QCOMPARE(cyphers.size(), size_t(2));
        QCOMPARE(valueOf(*cyphers[0], "AB"), 7);
        QString name = "x";
        cyphers[1]->get_Name(&name);
        QVERIFY(name.isEmpty());
        QCOMPARE(f.names(), (QStringList{"C", ""}));
    }

    void editSavesOnlyOnOk() {
        Fixture f;
        f.open();
        f.import("A,1\na,2\n", "E");
        const QByteArray imported = readAll(f.dbFile());
        // Change the first line to -7, then leave the edit dialog with Cancel.
        auto changeFirstTo = [&f](QString typed, int closeWith) {
            f.ui->nextDialogs.push_back([typed, closeWith, &f](ui::DialogModel& m) {
                auto& edit = static_cast<CypherEditModel&>(m);
                f.ui->nextDialogs.push_back([typed](ui::DialogModel& v) {
                    static_cast<ValueEditModel&>(v).accept(typed);
                    return ui::kIdOk;
                });
                edit.change(0);
                return closeWith;
            });
        };
        changeFirstTo("-7", ui::kIdCancel);
        QCOMPARE(f.db->Edit(nameQuery("E")), com::S_OK);
        // The edit dialog is 154 and the value dialog 155, in the order they open.
        QCOMPARE(f.ui->dialogsShown, (std::vector<int>{154, 155}));
        QCOMPARE(readAll(f.dbFile()), imported);
        QCOMPARE(valueOf(*f.cyphers()[0], "a"), 2); // the a line still wins
        QString text;
        f.db->GetFileData(nameQuery("E"), &text);
        QCOMPARE(text, QStringLiteral("A,1\r\na,2\r\n"));
        // The next save, an import of another cypher, does not write the cancelled value.
        f.import("B,3\n", "Other");
        QVERIFY2(!readAll(f.dbFile()).contains("-7"), readAll(f.dbFile()).constData());
        f.open();
        f.db->GetFileData(nameQuery("E"), &text);
        QCOMPARE(text, QStringLiteral("A,1\r\na,2\r\n"));

        changeFirstTo("12abc", ui::kIdOk);
        // The trailing letters are dropped, so 12 is stored. The database is then opened again so
        // that the text compared comes from the file.
        QCOMPARE(f.db->Edit(nameQuery("E")), com::S_OK);
        f.open();
        f.db->GetFileData(nameQuery("E"), &text);
        QCOMPARE(text, QStringLiteral("A,12\r\na,2\r\n"));

        const QByteArray saved = readAll(f.dbFile());
        QCOMPARE(f.db->Edit(nameQuery("Nobody")), com::S_OK);
        // The two edits above showed two dialogs each, which makes four. An edit whose query
        // matches nothing adds none, still succeeds and writes nothing.
        QCOMPARE(f.ui->dialogsShown.size(), size_t(4));
        QCOMPARE(readAll(f.dbFile()), saved);
    }

    // Whatever arrives while the dialogs are open (another window, a page's script on the
    // same thread, another process) works on the database; the dialog's changes are written
    // back only to the cypher it showed, and only when that cypher is still there.
    void editWhileTheCypherChanges_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("after");
        QTest::newRow("removed by a call from the dialog's event loop")
            << "remove here" << false << QStringList() << "<none>";
        QTest::newRow("removed by another process")
            << "remove elsewhere" << false << QStringList() << "<none>";
        QTest::newRow("imported again with other letters")
            << "reimport" << false << QStringList{"E"} << "B,9\r\n";
        QTest::newRow("another letter changed elsewhere")
            << "change a elsewhere" << true << QStringList{"E"} << "A,-7\r\na,5\r\n";
        QTest::newRow("another cypher added first")
            << "add before" << true << QStringList{"First", "E"} << "A,-7\r\na,2\r\n";
    }
    void editWhileTheCypherChanges() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, written);
        QFETCH(QStringList, names);
        QFETCH(QString, after);
        Fixture f;
        f.open();
        f.import("A,1\na,2\n", "E");
        // Another process on the same folder.
        auto other = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        QCOMPARE(other->OpenCypherDatabase(f.dir.path()), com::S_OK);
        // Runs while the edit dialog is still open. The row's text picks one branch, and a failed
        // check inside leaves only this lambda, not the test.
        auto interfere = [&] {
            if (meanwhile == "remove here")
                QCOMPARE(f.db->RemoveItem(nameQuery("E")), com::S_OK);
            if (meanwhile == "remove elsewhere")
                QCOMPARE(other->RemoveItem(nameQuery("E")), com::S_OK);
            if (meanwhile == "reimport") {
                QCOMPARE(other->RemoveItem(nameQuery("E")), com::S_OK);
                QCOMPARE(other->AddCypher(f.cypherFile("B,9\n", "b.txt"), "E"), com::S_OK);
            }
            if (meanwhile == "change a elsewhere") {
                QByteArray file = readAll(f.dbFile());
                // If the file spelled these attributes differently, the replacement below would
                // silently do nothing, and the row would no longer test a change from elsewhere.
                QVERIFY(file.contains("Alpha=\"a\" Value=\"2\""));
                file.replace("Alpha=\"a\" Value=\"2\"", "Alpha=\"a\" Value=\"5\"");
                QVERIFY(files::writeAtomically(f.dbFile(), file));
            }
            if (meanwhile == "add before") {
                QByteArray file = readAll(f.dbFile());
                file.replace("<Cypher ", "<Cypher Name=\"First\"/><Cypher ");
                QVERIFY(files::writeAtomically(f.dbFile(), file));
            }
        };
        f.ui->nextDialogs.push_back([&](ui::DialogModel& m) {
            auto& edit = static_cast<CypherEditModel&>(m);
            f.ui->nextDialogs.push_back([](ui::DialogModel& v) {
                static_cast<ValueEditModel&>(v).accept("-7");
                return ui::kIdOk;
            });
            // The order matters: the value is changed first, then the store is altered, and only
            // then does OK ask for the write.
            edit.change(0);
            interfere();
            return ui::kIdOk;
        });
        const com::HRESULT hr = f.db->Edit(nameQuery("E"));
        QCOMPARE(com::succeeded(hr), written);
        if (!written)
            QVERIFY(f.db->lastError().contains("was removed"));
        // What the file holds is what another process reads.
        auto reader = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        reader->OpenCypherDatabase(f.dir.path());
        com::Variant stored;
        reader->GetCypherNames(&stored);
        QCOMPARE(stored.toStringArray(), names);
        QCOMPARE(f.names(), names);
        for (auto* db : {reader.get(), f.db.get()}) {
            // GetFileData leaves its output alone when nothing matches, so this marker remains for
            // the rows in which the cypher is gone.
            QString text = "<none>";
            db->GetFileData(nameQuery("E"), &text);
            QCOMPARE(text, after);
        }
    }

    void editModel_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("negative") << "-7"
                                  << "-7";
        QTest::newRow("letters") << "abc"
                                 << "0";
        QTest::newRow("trailing letters") << "12abc"
                                          << "12";
        // 4294967297 is 2 to the power of 32 plus 1, so in 32 bits it wraps round to 1.
        QTest::newRow("wraps") << "4294967297"
                               << "1";
        QTest::newRow("long entry cut to 99")
            << QString(120, '9') << QString::number(dv::parseNumber(QStringView(QString(99, '9'))));
    }
    // Drives the edit model on a document in memory, without a database, so only the handling of
    // the typed text and the list lines is tested.
    void editModel() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ui::ScopedHeadlessUi headless;
        xml::Document doc;
        QVERIFY(doc.loadXml(
            QByteArray("<root><Cypher Name=\"N\"><Content Alpha=\"A\" Value=\"1\"/><Content "
                       "Alpha=\"a\" Value=\"2\"/></Cypher></root>")));
        CypherEditModel model(doc.documentElement().childElements()[0]);
        QCOMPARE(model.name(), QStringLiteral("N"));
        QCOMPARE(model.lines(), (QStringList{"A,1", "a,2"}));
        headless->nextDialogs.push_back([typed](ui::DialogModel& v) {
            auto& value = static_cast<ValueEditModel&>(v);
            // The check macros cannot be used here because the lambda returns a value. A wrong
            // letter or starting value cancels the dialog instead, which makes the check on
            // change(0) fail.
            if (value.letter() != "A" || value.value() != "1")
                return ui::kIdCancel;
            value.accept(typed);
            return ui::kIdOk;
        });
        QVERIFY(model.change(0));
        QCOMPARE(model.lines(), (QStringList{"A," + stored, "a,2"}));
    }

    void changeWithoutSelectionWarns() {
        ui::ScopedHeadlessUi headless;
        xml::Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root><Cypher Name=\"Empty\"/></root>")));
        CypherEditModel model(doc.documentElement().childElements()[0]);
        QVERIFY(model.lines().isEmpty());
        // No selection brings up the warning, owned by the window passed in. The call after it
        // names a line that an empty list does not have and fails silently, so just one message is
        // expected.
        QVERIFY(!model.change(-1, 42));
        QVERIFY(!model.change(0));
        QCOMPARE(headless->messages.size(), size_t(1));
        QCOMPARE(headless->messages[0].text,
                 QStringLiteral("Please select an item within the list box"));
        QCOMPARE(headless->messages[0].caption, QStringLiteral("Warning"));
        QCOMPARE(headless->messages[0].icon, ui::Icon::None);
        QCOMPARE(headless->messages[0].owner, ui::WindowHandle(42));
        QVERIFY(headless->dialogsShown.empty());
    }

    void fullDiskLosesNothing() {
        Fixture f;
        f.open();
        f.import("A,1\n", "Kept");
        const QByteArray before = readAll(f.dbFile());
        // Written before the limit starts, so that the save of the database is what fails and not
        // the preparation of the import file.
        const QString txt = f.cypherFile("B,2\n", "b.txt");
        {
            // Even the smallest database is larger than 16 bytes, so neither the import nor the
            // removal can save. Both must report failure, and the file must keep its old content.
            // The inner scope ends the limit before the file is compared.
            FileSizeLimit full(16);
            QVERIFY(f.db->AddCypher(txt, "New") < 0);
            QVERIFY(f.db->lastError().contains(f.dbFile()));
            QVERIFY(f.db->RemoveItem(nameQuery("Kept")) < 0);
        }
        QCOMPARE(readAll(f.dbFile()), before);
        // Nothing was announced for the failed import.
        QCOMPARE(f.ui->posted.size(), size_t(1));
    }

    // A name is refused with the import box; a letter that XML cannot hold becomes U+FFFD
    // and the rest of the file imports. The file stays well-formed either way.
    void textXmlCannotHold() {
        Fixture f;
        f.open();
        const QByteArray before = readAll(f.dbFile());
        f.import("A,1\n", QStringLiteral("Bad\u0001Name"), CYPHER_S_NOT_ADDED);
        QCOMPARE(f.ui->messages.size(), size_t(1));
        QCOMPARE(f.ui->messages[0].text,
                 QStringLiteral("The cypher name contains characters that cannot be stored!"));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Import Error"));
        QCOMPARE(f.ui->messages[0].icon, ui::Icon::Exclamation);
        QCOMPARE(readAll(f.dbFile()), before);
        QVERIFY(f.ui->posted.empty());

        // Three kinds of bad input: a control character as the letter, one after a valid letter,
        // and a byte that is not valid UTF-8. Each becomes one U+FFFD, while the values and the
        // good last line stay as they are.
        f.import("\x01,5\nA\x1B,3\n\xFF,4\nB,2\n", "Controls");
        QCOMPARE(f.names(), QStringList{"Controls"});
        QCOMPARE(strictXmlError(readAll(f.dbFile())), QString());
        QString text;
        QCOMPARE(f.db->GetFileData(nameQuery("Controls"), &text), com::S_OK);
        QCOMPARE(text, QStringLiteral("\uFFFD,5\r\nA\uFFFD,3\r\n\uFFFD,4\r\nB,2\r\n"));
        QCOMPARE(valueOf(*f.cyphers()[0], "B"), 2);
    }

    // The file's own mark is not a letter; U+FEFF that starts a later line is, and stays
    // so after the database is read again.
    void byteOrderMarks() {
        Fixture f;
        f.open();
        // The literal is split after each mark because A and B are hex digits and would otherwise
        // be read as part of the escape before them.
        f.import("\xEF\xBB\xBF"
                 "A,1\r\n\xEF\xBB\xBF"
                 "B,2\r\n",
                 "Marks");
        const QString expected = QStringLiteral("A,1\r\n\uFEFFB,2\r\n");
        QString text;
        QCOMPARE(f.db->GetFileData(nameQuery("Marks"), &text), com::S_OK);
        QCOMPARE(text, expected);
        // Opening again sends the text through the XML parser, where a mark inside an attribute
        // could be lost.
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(f.db->GetFileData(nameQuery("Marks"), &text), com::S_OK);
        QCOMPARE(text, expected);
        QCOMPARE(valueOf(*f.cyphers()[0], "B"), 0); // that line's letter is the mark
    }

    void fileFarLargerThanACypherIsRefused() {
        Fixture f;
        f.open();
        const QByteArray before = readAll(f.dbFile());
        // 70000 lines of 4 bytes are 280,000 bytes, well below 1 MiB, so it is the limit of 65536
        // lines that refuses this file.
        f.import(QByteArray("A,1\n").repeated(70000), "Huge", CYPHER_S_NOT_ADDED);
        QCOMPARE(f.ui->messages.size(), size_t(1));
        QCOMPARE(f.ui->messages[0].text,
                 QStringLiteral("The selected import file is too large for a cypher (more than "
                                "1 MiB or 65536 lines)!"));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Import Error"));
        QVERIFY(f.names().isEmpty());
        QCOMPARE(readAll(f.dbFile()), before);
    }

    // Any name can be found and removed through its literal, however its quotes alternate.
    void namesOfQuotes() {
        Fixture f;
        f.open();
        // An XPath 1.0 literal cannot escape its own quote, so a name with both kinds has to be
        // put together from pieces. The 2000 alternating quotes make that as long as it can get
        // for this length.
        QString name = QStringLiteral("it's \"x\"");
        for (int i = 0; i < 2000; ++i)
            name += i % 2 ? QLatin1Char('"') : QLatin1Char('\'');
        f.import("A,1\n", name);
        // This name lacks only the last quote of the first one. A literal that lost its end would
        // find this cypher and return B,2 or remove the wrong one.
        f.import("B,2\n", name.chopped(1));
        const QString query = QStringLiteral("Cypher[@Name = %1]").arg(xml::xpathLiteral(name));
        QString text;
        QCOMPARE(f.db->GetFileData(query, &text), com::S_OK);
        QCOMPARE(text, QStringLiteral("A,1\r\n"));
        QCOMPARE(f.db->RemoveItem(query), com::S_OK);
        QCOMPARE(f.names(), QStringList{name.chopped(1)});
    }
};

// Starts the tests without a GUI application, which is enough because the dialogs and boxes go to
// the headless services. The include after it brings in the meta-object code that Q_OBJECT needs
// for a class defined in a source file.
QTEST_GUILESS_MAIN(TestCypherDatabase)
#include "tst_cypherdatabase.moc"
