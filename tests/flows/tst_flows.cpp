/*
 * Tests the toolbar's flows without a window: finding a cypher by name, valuing and recording a
 * word, adding and uploading words, changing the server and building queries. Each test builds its
 * own Objects and passes parts of it to the flows. Results are checked from what the flows return
 * and from what they leave in the archive, the cypher database, the preferences or the recorded
 * UI. The upload tests also start a RecordingServer and store its address in the settings before
 * anything is sent.
 */
#include "core/Gematria.h"
#include "cypherdb/CypherDatabase.h"
#include "flows/Flows.h"
#include "support/UploadFixture.h"

using namespace dv;

namespace {

// The toolbar's objects over one temporary folder: the archive, the cypher database with
// the cyphers "Heb" (A = 1) and "it's \"q\"" (A = 2), and the built-in cypher.
struct Objects {
    // Members are built in this order and destroyed in reverse, so the settings home is there
    // before the archive and the cypher database and outlasts them.
    SettingsHome home;
    ArchiveFixture archive;
    com::ComPtr<ICypherDatabase> cyphers = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
    com::ComPtr<IGematria> builtIn = com::ComObject<IGematria>::make<Gematria>();

    // A QCOMPARE that fails in here only leaves the constructor: the test is marked as failed, but
    // its body still runs.
    Objects() {
        archive.open();
        QCOMPARE(cyphers->OpenCypherDatabase(archive.dir.path()), com::S_OK);
        addCypher("Heb", "A,1\n");
        addCypher("it's \"q\"", "A,2\n");
    }
    // The text goes through a file of its own, c1.txt, c2.txt and so on, because AddCypher imports
    // from a path. The cypher's name is passed separately, so it can hold quotes that the file
    // name does not.
    void addCypher(const QString& name, const QByteArray& text) {
        const QString file = archive.path(QStringLiteral("c%1.txt").arg(++m_files));
        ArchiveFixture::write(file, text);
        QCOMPARE(cyphers->AddCypher(file, name), com::S_OK);
    }

private:
    int m_files = 0;
};

} // namespace

class TestFlows : public QObject {
    Q_OBJECT
private slots:
    void findCypher_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("value"); // of "AA"; -1: no such cypher
        // The built-in cypher counts 13 for A, so "AA" is 26; the stored ones give 1 + 1 and 2 +
        // 2.
        QTest::newRow("built-in") << "GoN" << 26;
        QTest::newRow("stored") << "Heb" << 2;
        QTest::newRow("both quotes") << "it's \"q\"" << 4;
        QTest::newRow("other case") << "gon" << -1;
        QTest::newRow("trailing blank") << "Heb " << -1;
        QTest::newRow("unknown") << "Nope" << -1;
    }
    void findCypher() {
        QFETCH(QString, name);
        QFETCH(int, value);
        Objects o;
        const flows::Valuer cypher = flows::findCypher(o.builtIn, o.cyphers.get(), name);
        // A Valuer is empty when no cypher has the name, which must happen exactly for the rows
        // marked -1.
        QCOMPARE(bool(cypher), value != -1);
        if (cypher)
            QCOMPARE(cypher("AA"), std::optional<std::int32_t>(value));
        // Without the objects only nothing is found.
        QVERIFY(!flows::findCypher(nullptr, nullptr, name));
    }

    void valuesUnderEveryCypher() {
        Objects o;
        const auto values = flows::valuesUnderEveryCypher(o.builtIn, o.cyphers.get(), "AA");
        // Checked before the loop, which indexes values by the positions in expected. The built-in
        // cypher comes first, then the stored ones.
        QCOMPARE(values.size(), std::size_t(3));
        const std::vector<std::pair<QString, int>> expected = {
            {"GoN", 26}, {"Heb", 2}, {"it's \"q\"", 4}};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(values[i].cypher, expected[i].first);
            QCOMPARE(values[i].value, std::optional<std::int32_t>(expected[i].second));
        }
        // Without a cypher database only the built-in cypher is there.
        const auto builtInOnly = flows::valuesUnderEveryCypher(o.builtIn, nullptr, "AA");
        QCOMPARE(builtInOnly.size(), std::size_t(1));
        QCOMPARE(builtInOnly[0].value, std::optional<std::int32_t>(26));
    }
    void valueWordIsRecorded() {
        Objects o;
        const auto cypher = flows::findCypher(o.builtIn, o.cyphers.get(), flows::kBuiltInCypher);
        // The value is both returned and recorded: 18 for "Hello" under the built-in cypher, read
        // back from the archive below.
        QCOMPARE(flows::valueWord(*o.archive.db, cypher, "Hello"), std::optional(18));
        QString text;
        std::int32_t value = 0;
        o.archive.db->get_CurrentText(&text);
        o.archive.db->get_NumericEquivalent(&value);
        QCOMPARE(text, QStringLiteral("Hello"));
        QCOMPARE(value, 18);
        // No cypher: the word is recorded with the value 0.
        QCOMPARE(flows::valueWord(*o.archive.db, {}, "x"), std::nullopt);
        // The 18 left by the first word must be gone.
        o.archive.db->get_NumericEquivalent(&value);
        QCOMPARE(value, 0);
    }

    // "GoN" and every stored name are taken, compared exactly.
    void newCypherName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("built-in") << "GoN" << false;
        QTest::newRow("built-in, other case") << "gon" << true;
        QTest::newRow("stored") << "Heb" << false;
        QTest::newRow("stored with both quotes") << "it's \"q\"" << false;
        QTest::newRow("stored, trailing blank") << "Heb " << true;
        QTest::newRow("new") << "Greek" << true;
    }
    void newCypherName() {
        QFETCH(QString, name);
        QFETCH(bool, isNew);
        Objects o;
        QCOMPARE(flows::isNewCypherName(o.cyphers.get(), name), isNew);
        // Even without a cypher database the built-in name stays taken, although findCypher finds
        // nothing then.
        QVERIFY(!flows::isNewCypherName(nullptr, flows::kBuiltInCypher));
    }

    // An added word goes up at once with every pending one when asked; a refused one
    // never does.
    void addWord() {
        Objects o;
        RecordingServer server("ok", o.archive.path("requests.log"));
        o.home.set(kServerValue, server.url());
        QVERIFY(o.archive.add("earlier"));
        // Added without an upload, so it joins "earlier" as a second pending word.
        const auto quiet = flows::addWord(*o.archive.db, "w", 5, "Heb", "n", false, nullptr);
        QVERIFY(quiet.added);
        QVERIFY(!quiet.upload);
        QVERIFY(server.lines().isEmpty());

        // Same word, value and cypher as before; only the note and the upload flag differ. The
        // refusal comes with S_OK, so a caller must look at added and not just at the status. The
        // pending words stay unsent.
        const auto refused = flows::addWord(*o.archive.db, "w", 5, "Heb", "", true, &*o.archive.ui);
        QVERIFY(!refused.added);
        QCOMPARE(refused.status, com::S_OK);
        QVERIFY(!refused.upload);
        QVERIFY(server.lines().isEmpty());

        // Another cypher makes it a new entry. Three are delivered: "earlier", "w" under Heb and
        // "w" under GoN.
        const auto sent = flows::addWord(*o.archive.db, "w", 5, "GoN", "", true, &*o.archive.ui);
        QVERIFY(sent.added);
        QVERIFY(sent.upload);
        QCOMPARE(sent.upload->delivered, 3);
        QCOMPARE(server.lines().size(), 3);
        // One wait cursor in all, so the refused call showed none.
        QCOMPARE(o.archive.ui->waitCursorShown, 1);
        QString text;
        o.archive.db->get_CurrentText(&text);
        QCOMPARE(text, QStringLiteral("w"));

        // The 7 is an arbitrary window handle that must come back as the owner of the message.
        flows::warnAddRefused(*o.archive.ui, 7);
        QCOMPARE(o.archive.ui->beeps, std::vector<ui::Beep>{ui::Beep::Warning});
        QCOMPARE(o.archive.ui->messages.back().caption, flows::kArchiveWarningCaption);
        QCOMPARE(o.archive.ui->messages.back().owner, ui::WindowHandle(7));
    }

    void changeServerMarksEverythingUnsent() {
        Objects o;
        RecordingServer server("ok", o.archive.path("requests.log"));
        o.home.set(kServerValue, server.url());
        QVERIFY(o.archive.add("a"));
        QVERIFY(o.archive.add("b"));
        // Both words have to be delivered first, or finding them unsent below would prove nothing.
        QCOMPARE(bulkUpload(*o.archive.db, UploadVariant::Toolbar, nullptr).delivered, 2);
        // The address stays the same and only the page is new, yet both entries go back to Sent =
        // '0'.
        const auto change = flows::changeServer(o.archive.db.get(), server.url(), "p.asp");
        QVERIFY(change.stored);
        QCOMPARE(change.marked, com::S_OK);
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kPageValue, ""),
                 QStringLiteral("p.asp"));
        QCOMPARE(o.archive.query("Object[@Sent = '0']").size(), size_t(2));
        // Called without a page, changeServer leaves the stored page alone.
        QCOMPARE(flows::changeServer(o.archive.db.get(), "http://other/").marked, com::S_OK);
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kPageValue, ""),
                 QStringLiteral("p.asp"));
    }

    // The queries find any text as text.
    void queriesFindTheirText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "word";
        QTest::newRow("apostrophe") << "it's";
        // An XPath 1.0 literal has no escape for its own quote, so a text with both kinds does not
        // fit into one literal.
        QTest::newRow("both quotes") << "\"q\" isn't";
        // Pasted between single quotes, this would close the literal and add a second path to the
        // query.
        QTest::newRow("query syntax") << "'] | //*[@x='";
    }
    void queriesFindTheirText() {
        QFETCH(QString, text);
        Objects o;
        QVERIFY(o.archive.add(text));
        // A near miss: a query that matched by prefix would return both words.
        QVERIFY(o.archive.add(text + "x"));
        QCOMPARE(o.archive.words(flows::wordQuery(text)), QStringList{text});
        // A third cypher beside the two from Objects, so the query has to pick out the right one.
        // Its data comes back with CRLF although it was imported with LF.
        o.addCypher(text, "A,3\n");
        QString data;
        QCOMPARE(o.cyphers->GetFileData(flows::cypherNameQuery(text), &data), com::S_OK);
        QCOMPARE(data, QStringLiteral("A,3\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestFlows)
#include "tst_flows.moc"
