/*
 * Exercises the word archive through XDatabase: opening, adding, querying, updating and removing
 * records, and how each change reaches the disk. A small archive is written whole, while in a
 * larger one a change is appended to a journal beside the file, which a compaction later folds
 * into it. Many tests therefore compare the archive's bytes, the journal's existence and what a
 * second object on the same folder reads. Tests of failing writes set a FileSizeLimit within a
 * block, so that it is lifted before the results are checked. Archives written directly to disk
 * must be in place before open().
 */
#include "platform/module/Resources.h"
#include "platform/xml/XmlStore.h"
#include "support/ArchiveFixture.h"
#include "support/FileSizeLimit.h"
#include "support/StrictXml.h"

#include <QStringEncoder>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <limits>
#include <optional>

using namespace dv;

namespace {

// No value to filter by.
constexpr int kNone = std::numeric_limits<int>::min();
// xpathLiteral builds the quoting, so a word with quotes or brackets matches as text and cannot
// change the query.
QString wordQuery(const QString& word) {
    return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
}
// What a new archive holds, byte for byte, with its CRLF line ends and the blank lines after the
// root.
const QByteArray kTemplate =
    "<root xmlns=\"Schema.xml\">\r\n"
    "<FileDescription>Database file for NUMYX toolbar</FileDescription>\r\n"
    "</root> \r\n\r\n";
} // namespace

// Qt Test runs the private slots in the order in which they are declared, which the last test
// depends on. A slot ending in _data fills the rows of the slot it is named after.
class TestXDatabase : public QObject {
    Q_OBJECT
private slots:
    void freshFolderGetsBothTemplates() {
        ArchiveFixture f;
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(ArchiveFixture::read(f.archive()), kTemplate);
        QCOMPARE(ArchiveFixture::read(f.path("Schema.xml")), loadResource("SCHEMA", 218));
        // Size and line count pin the resource's CRLF line ends: a conversion to plain LF would
        // leave 980 - 33 = 947 bytes and no "\r\n" at all.
        QCOMPARE(loadResource("SCHEMA", 218).size(), 980);
        QCOMPARE(loadResource("SCHEMA", 218).count("\r\n"), 33);
        QCOMPARE(f.db->archivePath(), f.archive());
        com::Variant v;
        QCOMPARE(f.db->Query("Object", &v), com::S_OK);
        // No match is a success with an empty variant, not an array of length 0.
        QVERIFY(v.isEmpty());
    }

    // An archive that already exists keeps its bytes when it is opened, even without the schema
    // beside it; only the schema is added.
    void onlyMissingFilesAreWritten() {
        ArchiveFixture f;
        const QByteArray archive =
            "<root xmlns=\"Schema.xml\"><Object Cypher=\"GoN\" NumericEquivalent=\"18\" "
            "Sent=\"-1\" Word=\"Hello\" Note=\"\"/></root>";
        ArchiveFixture::write(f.archive(), archive);
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(ArchiveFixture::read(f.archive()), archive);
        QCOMPARE(ArchiveFixture::read(f.path("Schema.xml")), loadResource("SCHEMA", 218));
        const auto records = f.query("Object");
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].sent, com::VARIANT_TRUE); // "-1" loads though the schema says boolean
    }

    void unreadableArchives_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not well-formed") << QByteArray("<root><Object Word=\"x\">");
        // Starts with a NUL byte, so the length has to be given for the content to arrive at all.
        QTest::newRow("binary") << QByteArray("\x00\x01\xfe\xff", 4);
        // Well-formed, but the top element is not "root", so its records do not count.
        QTest::newRow("other element")
            << QByteArray("<archive><Object Word=\"x\" Cypher=\"GoN\"/></archive>");
    }
    // Opening such a file still answers S_OK, and queries find nothing. What matters is that later
    // calls do not write over the content, which may be all the user has: Add and AppendXml
    // refuse, MarkNotSent succeeds without effect, and the bytes stay the same.
    void unreadableArchives() {
        QFETCH(QByteArray, content);
        ArchiveFixture f;
        ArchiveFixture::write(f.archive(), content);
        QCOMPARE(f.open(), com::S_OK);
        QVERIFY(f.query("Object").empty());
        QVERIFY(!f.add("Hello"));
        QCOMPARE(f.db->MarkNotSent(), com::S_OK);
        QCOMPARE(f.db->AppendXml("<Object Word=\"y\"/>", com::VARIANT_TRUE), com::S_FALSE);
        QCOMPARE(ArchiveFixture::read(f.archive()), content);
        // Only the row that is cut off in the middle begins with "<root"; for it the parser's
        // message is expected in lastError.
        if (content.startsWith("<root"))
            QVERIFY(f.db->lastError().startsWith("Error: \n  HRESULT = 0x"));
    }

    // The two properties work without an open database, and the value starts at -1. Everything
    // that needs the archive answers E_POINTER and creates no file.
    void beforeOpen() {
        ArchiveFixture f;
        std::int32_t n = 0;
        QCOMPARE(f.db->get_NumericEquivalent(&n), com::S_OK);
        QCOMPARE(n, -1);
        f.db->put_NumericEquivalent(18);
        f.db->get_NumericEquivalent(&n);
        QCOMPARE(n, 18);
        f.db->put_CurrentText("Hello");
        QString text;
        f.db->get_CurrentText(&text);
        QCOMPARE(text, QStringLiteral("Hello"));

        // Preset to true, so that the check below proves Add resets it on failure.
        com::VariantBool status = com::VARIANT_TRUE;
        QCOMPARE(f.db->Add("w", 1, 0, "GoN", "", &status), com::E_POINTER);
        QCOMPARE(status, com::VARIANT_FALSE);
        com::Variant v;
        QString xml;
        IXObject* node = nullptr;
        auto obj = com::ComObject<IXObject>::make<XObject>();
        QCOMPARE(f.db->Query("Object", &v), com::E_POINTER);
        QCOMPARE(f.db->GetXml("Object", &xml), com::E_POINTER);
        QCOMPARE(f.db->RemoveItem("Object", &status), com::E_POINTER);
        QCOMPARE(f.db->GetNode("Object", &node), com::E_POINTER);
        QCOMPARE(f.db->UpdateNode("Object", obj.get()), com::E_POINTER);
        QCOMPARE(f.db->MarkNotSent(), com::E_POINTER);
        QCOMPARE(f.db->AppendXml("<a/>", com::VARIANT_TRUE), com::E_POINTER);
        QVERIFY(!QFile::exists(f.archive()));
    }

    // The order of the attributes is part of the saved format: Cypher, NumericEquivalent, Sent,
    // Word, Note, whatever the order of Add's arguments.
    void addWritesAttributesInOrder() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("Hello", 18, "GoN", "a note"));
        QString xml;
        QCOMPARE(f.db->GetXml("Object", &xml), com::S_OK);
        QCOMPARE(xml, QStringLiteral("<Object Cypher=\"GoN\" NumericEquivalent=\"18\" Sent=\"0\" "
                                     "Word=\"Hello\" Note=\"a note\"/>"));
        xml::Document saved;
        QVERIFY(saved.load(f.archive()));
        // The template's FileDescription and the new record, which goes after it.
        QCOMPARE(xml::findRoot(saved).childElements().size(), size_t(2)); // FileDescription first
    }

    // A second record with the same word, value and cypher is refused without touching the file.
    // Another cypher or another letter case makes it a different record.
    void duplicateRule() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("Hello", 18, "GoN"));
        const QByteArray once = ArchiveFixture::read(f.archive());
        QVERIFY(!f.add("Hello", 18, "GoN"));
        QCOMPARE(ArchiveFixture::read(f.archive()), once);
        QVERIFY(f.add("Hello", 5, "Hebrew"));
        QVERIFY(f.add("hello", 18, "GoN")); // case-sensitive
        QCOMPARE(f.words(wordQuery("Hello")), (QStringList{"Hello", "Hello"}));
        IXObject* first = nullptr;
        QCOMPARE(f.db->GetNode(wordQuery("Hello"), &first), com::S_OK);
        auto node = com::ComPtr<IXObject>::adopt(first);
        // Two records match the word; GetNode gives the one that was added first.
        QCOMPARE(readRecord(*node).cypher, QStringLiteral("GoN"));
    }

    // The limit is 511 characters as a reader counts them, not UTF-16 units, so both kinds of
    // 1022-unit words below still fit.
    void wordLength_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("added");
        QTest::newRow("511") << QString(511, 'a') << true;
        QTest::newRow("512") << QString(512, 'a') << false;
        // 511 letters with combining accents are 1022 UTF-16 units and 511 characters.
        QTest::newRow("511 accented") << QString::fromUtf8("e\u0301").repeated(511) << true;
        QTest::newRow("512 accented") << QString::fromUtf8("e\u0301").repeated(512) << false;
        // Each of these letters takes a surrogate pair, which makes 511 characters out of 1022
        // units.
        QTest::newRow("511 outside the BMP")
            << QString::fromUtf8("\U0001D400").repeated(511) << true;
    }
    void wordLength() {
        QFETCH(QString, word);
        QFETCH(bool, added);
        ArchiveFixture f;
        f.open();
        com::VariantBool status = 0;
        // Add is called directly to tell its two answers apart: a word that is too long is no
        // error, so the call returns S_OK and only the status says that nothing was added.
        QCOMPARE(f.db->Add(word, 1, 0, "GoN", "", &status), com::S_OK);
        QCOMPARE(status == com::VARIANT_TRUE, added);
        QCOMPARE(f.query("Object").size(), size_t(added ? 1 : 0));
    }

    // Words and notes that look like syntax are stored and matched as plain text.
    void trickyTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophe") << "it's";
        QTest::newRow("quotation mark") << "say \"hi\"";
        QTest::newRow("both") << "it's \"x\"";
        // Pasted unquoted into a query, this text would close the condition and start a second
        // path.
        QTest::newRow("brackets") << "a] | Object[@Word";
        QTest::newRow("markup") << "<b>&amp;</b> & <";
        QTest::newRow("newlines and tab") << "line\none\r\n\tx";
        QTest::newRow("non-ASCII") << QString::fromUtf8("שָׁלוֹם Grüße 日本");
    }
    // Uses the text as word, cypher and note at once, so that each attribute is written and read
    // back with it.
    void trickyTexts() {
        QFETCH(QString, text);
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add(text, -3, text, text));
        // Differs from the stored record in the note alone and is still refused: the note does not
        // make a record distinct.
        QVERIFY(!f.add(text, -3, text, "other note"));
        f.open(); // what was saved reads back unchanged
        const auto records = f.query(wordQuery(text));
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0], (Record{text, text, 0, -3, text}));
    }

    // Covers how the text of Sent and NumericEquivalent is read as numbers. Leading blanks and a
    // sign are accepted, reading stops at the first character that is no digit (" +7x" gives 7),
    // and text without a number gives 0. Whether a record is pending is decided on the text
    // instead: it must be exactly "0".
    void readRules_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("numeric");
        QTest::addColumn<bool>("isSent");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("pending");
        QTest::newRow("0") << "0"
                           << "18" << false << 18 << true;
        QTest::newRow("-1") << "-1"
                            << "-5" << true << -5 << false;
        QTest::newRow("other nonzero") << "5"
                                       << " +7x" << true << 7 << false;
        QTest::newRow("word reads false") << "true"
                                          << "abc" << false << 0 << false;
        // 65536 is 0x10000, whose low 16 bits are 0, so the flag reads as false. The value does
        // not fit an int and is held at the largest one instead of wrapping round.
        QTest::newRow("cut to 16 bits")
            << "65536"
            << "99999999999" << false << std::numeric_limits<int>::max() << false;
        // The flag reads as false, yet " 0" is not the text "0", so the record does not count as
        // pending.
        QTest::newRow("padded zero")
            << " 0"
            << "-99999999999" << false << std::numeric_limits<int>::min() << false;
    }
    void readRules() {
        QFETCH(QString, sent);
        QFETCH(QString, numeric);
        QFETCH(bool, isSent);
        QFETCH(int, value);
        QFETCH(bool, pending);
        ArchiveFixture f;
        // Written straight into the file, since Add takes typed values and could not store such
        // texts. Note is left out on purpose, and the arguments fill %1 with the value and %2 with
        // the flag.
        ArchiveFixture::write(
            f.archive(), QStringLiteral("<root><Object Cypher=\"GoN\" NumericEquivalent=\"%1\" "
                                        "Sent=\"%2\" Word=\"w\"/></root>")
                             .arg(numeric, sent)
                             .toUtf8());
        f.open();
        const auto records = f.query("Object");
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].sent, com::toVariantBool(isSent));
        QCOMPARE(records[0].numeric, value);
        QCOMPARE(records[0].note, QString()); // absent reads as empty
        QCOMPARE(f.query("Object[@Sent = '0']").size(), size_t(pending ? 1 : 0));
    }

    // Follows the flag from added (0) through sent (-1) and back to not sent.
    void sentFlagLifecycle() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("a"));
        QVERIFY(f.add("b"));
        QCOMPARE(f.query("Object")[0].sent, com::VARIANT_FALSE);
        IXObject* raw = nullptr;
        f.db->GetNode(wordQuery("a"), &raw);
        auto obj = com::ComPtr<IXObject>::adopt(raw);
        obj->put_Sent(com::VARIANT_TRUE);
        QCOMPARE(f.query("Object")[0].sent, com::VARIANT_FALSE); // a copy until written back
        QCOMPARE(f.db->UpdateNode(wordQuery("a"), obj.get()), com::S_OK);
        // True is saved as the number -1, the value of VARIANT_TRUE, and not as "1" or "true".
        QVERIFY(ArchiveFixture::read(f.archive()).contains("Sent=\"-1\" Word=\"a\""));
        // A query that selects nothing writes nothing and says so, still as a success.
        const QByteArray written = ArchiveFixture::read(f.archive());
        QCOMPARE(f.db->UpdateNode(wordQuery("absent"), obj.get()), com::S_FALSE);
        QCOMPARE(ArchiveFixture::read(f.archive()), written);
        // Only "b" is still pending here; MarkNotSent then brings "a" back, which makes two.
        QCOMPARE(f.query("Object[@Sent = '0']").size(), size_t(1));
        QCOMPARE(f.db->MarkNotSent(), com::S_OK);
        QCOMPARE(f.query("Object[@Sent = '0']").size(), size_t(2));
        QVERIFY(!ArchiveFixture::read(f.archive()).contains("Sent=\"-1\""));
        QCOMPARE(f.db->UpdateNode(wordQuery("a"), nullptr), com::E_POINTER);
    }

    void queries() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("a", 5));
        QVERIFY(f.add("b", 7));
        QVERIFY(f.add("c", 5, "Heb"));
        QCOMPARE(f.words("Object[@NumericEquivalent = 5]"), (QStringList{"a", "c"}));
        // Holds a number beforehand, so that isEmpty shows Query cleared the result and did not
        // just leave it alone.
        com::Variant v = com::Variant(std::int32_t(3));
        QCOMPARE(f.db->Query("Object[@NumericEquivalent = 6]", &v), com::S_OK);
        QVERIFY(v.isEmpty());
        // A malformed query fails with a negative code and an error text, unlike a query without a
        // match.
        QVERIFY(f.db->Query("Object[", &v) < 0);
        QVERIFY(!f.db->lastError().isEmpty());
        // The path is valid but selects attributes, from which no record object can be made.
        QCOMPARE(f.db->Query("Object/@Word", &v), com::E_POINTER);
        // A pointer that is not null and is not dereferenced, there to show that GetNode writes
        // null when nothing matches.
        IXObject* none = reinterpret_cast<IXObject*>(1);
        QCOMPARE(f.db->GetNode(wordQuery("zzz"), &none), com::S_OK);
        QCOMPARE(none, nullptr);
    }

    // A query's objects are made when taken, from the records as the query found them.
    void queryResultStaysAsSelected() {
        ArchiveFixture f;
        // Two of the three records have the value 5. The last one's word is non-ASCII, which also
        // tests the decoding of records that are turned into objects late.
        f.write(f.archive(), "<root xmlns=\"Schema.xml\">\n"
                             "<Object Cypher=\"GoN\" NumericEquivalent=\"5\" Sent=\"-1\" "
                             "Word=\"a\" Note=\"first\"/>\n"
                             "<Object Cypher=\"Heb\" NumericEquivalent=\"7\" Sent=\"0\" "
                             "Word=\"b\" Note=\"\"/>\n"
                             "<Object Cypher=\"GoN\" NumericEquivalent=\"5\" Sent=\"0\" "
                             "Word=\"\xc3\xa9\" Note=\"n\"/>\n"
                             "</root>\n");
        QCOMPARE(f.open(), com::S_OK);
        com::Variant v;
        QCOMPARE(f.db->Query("Object[@NumericEquivalent = 5]", &v), com::S_OK);
        QCOMPARE(v.type(), com::VarType::DispatchArray);
        QCOMPARE(v.arraySize(), std::size_t(2));

        // From here on every kind of change hits the records already selected: "a" is rewritten
        // with value 9, the other match is removed, all flags are reset and a new match is added.
        // The result in v must show none of it.
        auto changed = com::ComObject<IXObject>::make<XObject>(Record{"second", "a", 0, 9, "GoN"});
        QCOMPARE(f.db->UpdateNode(wordQuery("a"), changed.get()), com::S_OK);
        com::VariantBool removed = 0;
        QCOMPARE(f.db->RemoveItem(wordQuery("\u00e9"), &removed), com::S_OK);
        QCOMPARE(f.db->MarkNotSent(), com::S_OK);
        QVERIFY(f.add("c", 5));

        const Record first{"first", "a", com::VARIANT_TRUE, 5, "GoN"};
        const Record second{"n", "\u00e9", com::VARIANT_FALSE, 5, "GoN"};
        // The second element is taken first, and only after the changes, so its object cannot have
        // been made before them.
        const com::ComPtr<com::IDispatch> taken = v.arrayItem(1);
        QVERIFY(taken.as<IXObject>());
        QCOMPARE(readRecord(*taken.as<IXObject>()), second);
        // Taking the same element again gives the same object, and an index past the end gives
        // null.
        QCOMPARE(v.arrayItem(1).get(), taken.get());
        QVERIFY(!v.arrayItem(2));
        const com::Variant::DispatchArray& all = v.toDispatchArray();
        QCOMPARE(all.size(), std::size_t(2));
        QCOMPARE(readRecord(*all[0].as<IXObject>()), first);
        // The whole array reuses the object already made for element 1 and does not build another.
        QCOMPARE(all[1].get(), taken.get());
        // A new query sees the changes.
        QCOMPARE(f.words("Object[@NumericEquivalent = 5]"), QStringList{"c"});
    }

    // With two matches only the first in the document goes, and its note tells which one that was.
    // A query without a match is still S_OK; the status stays false and the file is not changed.
    void removeTakesTheFirstMatch() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("w", 1, "GoN", "first"));
        QVERIFY(f.add("w", 1, "Heb", "second"));
        const QByteArray before = ArchiveFixture::read(f.archive());
        com::VariantBool status = 0;
        QCOMPARE(f.db->RemoveItem(wordQuery("nothing"), &status), com::S_OK);
        QCOMPARE(ArchiveFixture::read(f.archive()), before);
        QCOMPARE(status, com::VARIANT_FALSE);
        QCOMPARE(f.db->RemoveItem(wordQuery("w"), &status), com::S_OK);
        QCOMPARE(status, com::VARIANT_TRUE);
        const auto left = f.query("Object");
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].note, QStringLiteral("second"));
    }

    // Only records leave the archive: a query whose first match is no child of "root"
    // removes nothing, says so, and leaves the file as it was.
    void removeOnlyRecords_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("root itself") << ".";
        QTest::newRow("the document") << "/";
        QTest::newRow("attribute") << "Object/@Word";
        QTest::newRow("text of a record's child") << "FileDescription/text()";
        // Starts at a record but ends at the root, so looking at the beginning of the query would
        // not be enough; the node it selects has to be checked.
        QTest::newRow("the root via a record") << "Object/..";
    }
    void removeOnlyRecords() {
        QFETCH(QString, query);
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("w"));
        const QByteArray before = ArchiveFixture::read(f.archive());
        // The time is compared along with the bytes, because a needless save could write identical
        // content.
        const QDateTime modified = QFileInfo(f.archive()).lastModified();
        com::VariantBool status = com::VARIANT_TRUE;
        QCOMPARE(f.db->RemoveItem(query, &status), com::S_OK);
        QCOMPARE(status, com::VARIANT_FALSE);
        QCOMPARE(f.words(), QStringList{"w"});
        QCOMPARE(ArchiveFixture::read(f.archive()), before);
        QCOMPARE(QFileInfo(f.archive()).lastModified(), modified);
    }

    // A change that cannot be written is undone: no other process could see it, and this
    // one's places would no longer agree with the journal's.
    void failedWriteUndoesTheChange() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("kept"));
        const QByteArray before = ArchiveFixture::read(f.archive());
        {
            // 64 bytes are fewer than the archive already has, so neither Add nor MarkNotSent can
            // write. The block ends the limit before the checks.
            FileSizeLimit full(64);
            com::VariantBool status = com::VARIANT_TRUE;
            QVERIFY(f.db->Add("new", 1, 0, "GoN", "", &status) < 0);
            QCOMPARE(status, com::VARIANT_FALSE);
            // The message names the file that could not be written.
            QVERIFY(f.db->lastError().contains(f.archive()));
            QVERIFY(f.db->MarkNotSent() < 0);
        }
        QCOMPARE(ArchiveFixture::read(f.archive()), before);
        QCOMPARE(f.words(), QStringList{"kept"});
        // A write after the failure works again, and the reopened archive holds "kept" and "later"
        // without a trace of "new".
        QVERIFY(f.add("later"));
        f.open();
        QCOMPARE(f.words(), (QStringList{"kept", "later"}));
    }

    // A whole save that fails (a bulk import on a full disk) is undone as a journal write
    // is: kept in memory only, it would shift the places that this process's later journal
    // lines name, and readers would drop those lines.
    void failedWholeSaveUndoesTheChange() {
        ArchiveFixture f;
        f.open();
        QByteArray records;
        // Each record takes at least 72 bytes, so 300 of them make more than 21,600 bytes, far
        // above the limit of 4096 set below.
        for (int i = 0; i < 300; ++i)
            records += "<Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"0\" Word=\"w" +
                       QByteArray::number(i) + "\" Note=\"\"/>\n";
        QByteArray archive = ArchiveFixture::read(f.archive());
        archive.replace("</root>", records + "</root>");
        ArchiveFixture::write(f.archive(), archive);
        const QString import = f.path("import.xml");
        ArchiveFixture::write(import, "<root><Object Word=\"a\"/><Object Word=\"b\"/></root>");
        {
            // Room for a journal line, not for the whole file.
            FileSizeLimit full(4096);
            // The import fails and leaves 300 records in memory. The add that follows fits the
            // limit as a journal line, and it must name a place that holds in the file on disk.
            QVERIFY(f.db->AppendXml(import, com::VARIANT_FALSE) < 0);
            QCOMPARE(f.query("Object").size(), size_t(300));
            QVERIFY(f.add("later"));
        }
        QVERIFY(QFile::exists(xml::storeJournalPath(f.archive())));
        ArchiveFixture other;
        // The second fixture opens the first one's folder instead of its own and so reads file and
        // journal as another process would: the 300 records and "later".
        QCOMPARE(other.db->OpenDatabase(f.dir.path()), com::S_OK);
        QCOMPARE(other.words(wordQuery("later")), QStringList{"later"});
        QCOMPARE(other.query("Object").size(), size_t(301));
    }

    // Two threads add 40 words each to one database object. The prefixes keep the words distinct,
    // so none is refused as a duplicate and a lost or damaged write would show as fewer than 80
    // records, in memory or after reopening.
    void operationsDoNotInterleave() {
        ArchiveFixture f;
        f.open();
        auto worker = [&f](QString prefix) {
            for (int i = 0; i < 40; ++i)
                f.add(prefix + QString::number(i));
        };
        std::unique_ptr<QThread> a(QThread::create(worker, QStringLiteral("a")));
        std::unique_ptr<QThread> b(QThread::create(worker, QStringLiteral("b")));
        a->start();
        b->start();
        // The threads use f by reference, so both have to end before it is read here or destroyed.
        a->wait();
        b->wait();
        QCOMPARE(f.query("Object").size(), size_t(80));
        f.open();
        QCOMPARE(f.query("Object").size(), size_t(80));
    }

    // A text XML 1.0 cannot hold is refused before it reaches the file: Add reports the
    // word as not added, UpdateNode fails; the archive stays as it was and well-formed.
    void textXmlCannotHoldIsRefused_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("cypher");
        QTest::newRow("U+0001 in word") << QStringLiteral("a\u0001") << ""
                                        << "GoN";
        QTest::newRow("escape in note") << "w" << QStringLiteral("\u001B[31m") << "GoN";
        // Built from a QChar, because in a plain string literal the NUL would end the text.
        QTest::newRow("NUL in word") << QString(QChar(0)) + "w"
                                     << ""
                                     << "GoN";
        QTest::newRow("U+FFFF in cypher") << "w"
                                          << "" << QStringLiteral("C\uFFFF");
        // Half of a surrogate pair stands for no character and cannot be encoded as UTF-8.
        QTest::newRow("lone surrogate in word") << "w" + QString(QChar(0xDFFF)) << ""
                                                << "GoN";
    }
    // Tries the text by both ways into the archive. Each must leave the file's bytes and the
    // record "kept" as they were, so a refused update may not have changed some of the fields
    // already.
    void textXmlCannotHoldIsRefused() {
        QFETCH(QString, word);
        QFETCH(QString, note);
        QFETCH(QString, cypher);
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("kept", 3, "GoN", "n"));
        const QByteArray before = ArchiveFixture::read(f.archive());
        QVERIFY(!f.add(word, 1, cypher, note));
        QCOMPARE(ArchiveFixture::read(f.archive()), before);

        auto changed = com::ComObject<IXObject>::make<XObject>(
            Record{note, word, com::VARIANT_TRUE, 9, cypher});
        QCOMPARE(f.db->UpdateNode(wordQuery("kept"), changed.get()), com::E_INVALIDARG);
        QVERIFY(!f.db->lastError().isEmpty());
        QCOMPARE(ArchiveFixture::read(f.archive()), before);
        QCOMPARE(f.query("Object").at(0), (Record{"n", "kept", com::VARIANT_FALSE, 3, "GoN"}));
        QCOMPARE(strictXmlError(ArchiveFixture::read(f.archive())), QString());
    }

    // Every word the archive accepts can be found, exported, marked sent and removed,
    // whatever mix of quote characters it holds.
    void wordsOfQuotes_data() {
        // An XPath 1.0 literal has no escape for its own quote, so a text with both kinds must be
        // put together from several pieces. The rows have the full 511 characters, and the
        // alternating one needs a change of quote at every character.
        QTest::addColumn<QString>("word");
        QTest::newRow("one quotation mark, 510 apostrophes")
            << "\"" + QString(510, QLatin1Char('\''));
        QTest::newRow("one apostrophe, 510 quotation marks")
            << "'" + QString(510, QLatin1Char('"'));
        QString alternating;
        for (int i = 0; i < 511; ++i)
            alternating += i % 2 ? QLatin1Char('"') : QLatin1Char('\'');
        QTest::newRow("511 alternating quotes") << alternating;
    }
    void wordsOfQuotes() {
        QFETCH(QString, word);
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add(word, 7));
        // Shorter by the last character only, so a query that loses or cuts a piece of the literal
        // would find the wrong word.
        QVERIFY(f.add(word.chopped(1), 8)); // a near twin that no query may confuse
        QCOMPARE(f.words(wordQuery(word)), QStringList{word});
        // The upload's query names the cypher as well.
        QCOMPARE(f.words(QStringLiteral("Object[@Word = %1 and @Cypher = %2]")
                             .arg(xml::xpathLiteral(word), xml::xpathLiteral(u"GoN"))),
                 QStringList{word});

        QString xml;
        QCOMPARE(f.db->GetXml(wordQuery(word), &xml), com::S_OK);
        QVERIFY(!xml.isNull());
        QCOMPARE(f.db->ExportToFile(f.path("w.xml"), xml), com::S_OK);
        // Import does not apply the duplicate rule, so the word is now there twice.
        QCOMPARE(f.db->AppendXml(f.path("w.xml"), com::VARIANT_FALSE), com::S_OK);
        QCOMPARE(f.words(wordQuery(word)), (QStringList{word, word}));

        auto sent =
            com::ComObject<IXObject>::make<XObject>(Record{"", word, com::VARIANT_TRUE, 7, "GoN"});
        // Only the first of the two copies is checked, since that is the one UpdateNode writes to.
        QCOMPARE(f.db->UpdateNode(wordQuery(word), sent.get()), com::S_OK);
        QCOMPARE(f.query(wordQuery(word)).at(0).sent, com::VARIANT_TRUE);

        com::VariantBool status = com::VARIANT_FALSE;
        QCOMPARE(f.db->RemoveItem(wordQuery(word), &status), com::S_OK);
        // Each call removes one record, so the two copies take two calls; the twin must be left
        // over.
        QCOMPARE(f.db->RemoveItem(wordQuery(word), &status), com::S_OK);
        QVERIFY(f.words(wordQuery(word)).isEmpty());
        QCOMPARE(f.words(), QStringList{word.chopped(1)});
        QCOMPARE(strictXmlError(ArchiveFixture::read(f.archive())), QString());
    }

    // An archive in another encoding is read by its mark or declaration and saved as UTF-8
    // that declares nothing else.
    void archiveInAnotherEncoding_data() {
        // The same archive in three encodings. The Latin-1 row is known by its declaration alone,
        // and the two UTF-16 rows by the mark that gives their byte order.
        QTest::addColumn<QByteArray>("bytes");
        const QString archive = QString::fromUtf8(
            "<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<root xmlns=\"Schema.xml\">"
            "<Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"0\" Word=\"\xC3\xA4\" "
            "Note=\"\"/></root>");
        QTest::newRow("ISO-8859-1") << archive.arg("ISO-8859-1").toLatin1();
        QTest::newRow("UTF-16LE with BOM") << QByteArray(QStringEncoder(
            QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(archive.arg("UTF-16")));
        QTest::newRow("UTF-16BE with BOM") << QByteArray(QStringEncoder(
            QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(archive.arg("UTF-16")));
    }
    void archiveInAnotherEncoding() {
        QFETCH(QByteArray, bytes);
        ArchiveFixture f;
        ArchiveFixture::write(f.archive(), bytes);
        QCOMPARE(f.open(), com::S_OK);
        const QString a = QString::fromUtf8("\xC3\xA4"), o = QString::fromUtf8("\xC3\xB6");
        QCOMPARE(f.words(), QStringList{a});
        // The add is what causes a save; opening alone would leave the file in its old encoding.
        QVERIFY(f.add(o));
        const QByteArray saved = ArchiveFixture::read(f.archive());
        QCOMPARE(strictXmlError(saved), QString());
        QVERIFY(QByteArrayView(saved).isValidUtf8());
        // The old declaration must not survive: a file in UTF-8 that still declared ISO-8859-1
        // would read each of these letters back as two characters.
        QVERIFY(!saved.contains("ISO-8859-1") && !saved.contains("UTF-16"));
        QVERIFY(saved.contains(o.toUtf8()));
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(f.words(), (QStringList{a, o}));
    }

    // A word that starts with U+FEFF keeps it, in the file and read back.
    void byteOrderMarkInWordIsText() {
        ArchiveFixture f;
        f.open();
        const QString word = QStringLiteral("\uFEFFword");
        QVERIFY(f.add(word));
        QVERIFY(!f.add(word));
        QVERIFY(f.add("word"));
        QCOMPARE(f.open(), com::S_OK);
        QCOMPARE(f.words(), (QStringList{word, "word"}));
        QCOMPARE(f.words(wordQuery(word)), QStringList{word});
    }

    // At scale each change is one journal line: the file stays as it was, another object
    // (as another process would) sees the change at its next read, and a compaction puts
    // it into the file. Each row is one kind of change.
    void changesGoToTheJournal_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("sent");
        const QString s = "-1";
        // Each row gives the expected words and, in the same order, the text of their Sent
        // attributes. The three records start as sent, an added one starts at "0", and the
        // imported one brings its own "-1".
        QTest::newRow("add") << "add" << QStringList{"w0", "w1", "w2", "new"}
                             << QStringList{s, s, s, "0"};
        QTest::newRow("remove") << "remove" << QStringList{"w0", "w2"} << QStringList{s, s};
        QTest::newRow("update") << "update" << QStringList{"w0", "renamed", "w2"}
                                << QStringList{s, s, s};
        QTest::newRow("mark not sent")
            << "mark" << QStringList{"w0", "w1", "w2"} << QStringList{"0", "0", "0"};
        QTest::newRow("import of a record")
            << "import" << QStringList{"w0", "w1", "w2", "imp"} << QStringList{s, s, s, s};
    }
    void changesGoToTheJournal() {
        QFETCH(QString, change);
        QFETCH(QStringList, words);
        QFETCH(QStringList, sent);
        ArchiveFixture f;
        QByteArray text = "<root xmlns=\"Schema.xml\">";
        for (int i = 0; i < 3; ++i)
            text += "<Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"-1\" Word=\"w" +
                    QByteArray::number(i) + "\" Note=\"\"/>";
        // Bulk that is no record keeps the journal below its share of the file.
        text += "<FileDescription>" + QByteArray(20000, 'd') + "</FileDescription></root>";
        ArchiveFixture::write(f.archive(), text);
        f.open();
        // Opened before the change, so it has to notice the journal by itself at its next read.
        auto other = com::ComObject<IXDatabase>::make<XDatabase>();
        other->OpenDatabase(f.dir.path());
        QCOMPARE(f.words(), (QStringList{"w0", "w1", "w2"}));

        com::VariantBool status = 0;
        if (change == "add") {
            QVERIFY(f.add("new"));
            // The first "new" is only in the journal by now, and the duplicate rule must see it
            // there.
            QVERIFY(!f.add("new"));
        } else if (change == "remove") {
            QCOMPARE(f.db->RemoveItem("Object[@Word = 'w1']", &status), com::S_OK);
            QCOMPARE(status, com::VARIANT_TRUE);
        } else if (change == "update") {
            auto obj = com::ComObject<IXObject>::make<XObject>(
                Record{"", "renamed", com::VARIANT_TRUE, 1, "GoN"});
            QCOMPARE(f.db->UpdateNode("Object[@Word = 'w1']", obj.get()), com::S_OK);
        } else if (change == "mark") {
            QCOMPARE(f.db->MarkNotSent(), com::S_OK);
        } else {
            QCOMPARE(
                f.db->AppendXml(
                    R"(<Object Cypher="GoN" NumericEquivalent="1" Sent="-1" Word="imp" Note=""/>)",
                    com::VARIANT_TRUE),
                com::S_OK);
        }
        // The archive's bytes are unchanged although the change succeeded, so the journal alone
        // carries it.
        QCOMPARE(ArchiveFixture::read(f.archive()), text);
        QVERIFY(QFile::exists(xml::storeJournalPath(f.archive())));
        // The object that made the change and the one that reads it from the journal must agree on
        // words, order and flags. The flags are compared as the stored text, not as parsed values.
        for (XDatabase* db : {f.db.get(), other.get()}) {
            QStringList seen, sentFlags;
            QCOMPARE(db->WalkRecords({},
                                     [&](const RecordView& r) {
                                         seen << xml::textOfUtf8(r.word);
                                         sentFlags << xml::textOfUtf8(r.sentText);
                                     }),
                     com::S_OK);
            QCOMPARE(seen, words);
            QCOMPARE(sentFlags, sent);
        }
        // The second object folds the journal that the first one wrote. Afterwards the journal is
        // gone, the file holds every word, and the first object still reads the same records.
        QCOMPARE(other->Compact(), com::S_OK);
        QVERIFY(!QFile::exists(xml::storeJournalPath(f.archive())));
        for (const QString& word : words)
            QVERIFY(ArchiveFixture::read(f.archive()).contains("Word=\"" + word.toUtf8() + '"'));
        QCOMPARE(f.words(), words);
    }

    // A reader that has found which file to read and then reads a journal that a fold
    // (another process, here another object) removed meanwhile reads again instead of
    // answering without the journal's changes: as it takes in the journal of the file it
    // has, and as it loads a file that another fold replaced.
    void readRacingAFoldSeesTheChange_data() {
        QTest::addColumn<bool>("reloading");
        QTest::newRow("taking in the journal") << false;
        QTest::newRow("loading a folded file") << true;
    }
    void readRacingAFoldSeesTheChange() {
        QFETCH(bool, reloading);
        ArchiveFixture f;
        ArchiveFixture::write(f.archive(), "<root xmlns=\"Schema.xml\"><FileDescription>" +
                                               QByteArray(20000, 'd') +
                                               "</FileDescription></root>");
        f.open();
        auto reader = com::ComObject<IXDatabase>::make<XDatabase>();
        QCOMPARE(reader->OpenDatabase(f.dir.path()), com::S_OK);
        // The early word is folded at once, which replaces the file the reader has loaded. The
        // reader must then load the new file, and the second fold hits it during that load.
        if (reloading) {
            QVERIFY(f.add("early"));
            QCOMPARE(f.db->Compact(), com::S_OK);
        }
        QVERIFY(f.add("late"));
        QVERIFY(QFile::exists(xml::storeJournalPath(f.archive())));
        // The hook's lambda captures nothing, so what it needs is kept in statics, which are set
        // anew for each row.
        static XDatabase* folder = nullptr;
        static bool folded = false;
        folder = f.db.get();
        folded = false;
        // The fold runs where the reader is about to read the journal.
        xml::storeStepHook = [](const char* step) {
            if (std::strcmp(step, "journal-read") != 0 || folded || !folder)
                return;
            folded = true;
            // Removed before Compact runs, so that a journal read within the fold does not call
            // the hook again.
            xml::storeStepHook = nullptr;
            QCOMPARE(folder->Compact(), com::S_OK);
        };
        com::Variant v;
        const com::HRESULT hr = reader->Query("Object", &v);
        // Cleared again in case the hook was not reached, so that it cannot fire in a later test.
        xml::storeStepHook = nullptr;
        QCOMPARE(hr, com::S_OK);
        // Without this check the test would also pass when the race did not take place.
        QVERIFY(folded);
        QVERIFY(!QFile::exists(xml::storeJournalPath(f.archive())));
        // The reloading row has "early" and "late", the other one only "late"; one fewer would
        // mean that the folded change was missed.
        QCOMPARE(v.toDispatchArray().size(), size_t(reloading ? 2 : 1));
    }

    // A journal that shrank below where a reader stands (a writer cut back a write that
    // failed after the reader had read part of it) is read again from a reload, not
    // replayed over the document that holds its lines already: the remove of one of two
    // identical records would take the other too.
    void journalCutBelowAReaderIsNotAppliedTwice() {
        // The journal first holds the removal of one "dup" and then the add of "gone", and the
        // reader takes in both. Cutting the file back to its size after the removal withdraws the
        // add. The reader must end with one "dup": with "gone" too it would have missed the cut,
        // with none it would have replayed the removal.
        ArchiveFixture f;
        QByteArray text = "<root xmlns=\"Schema.xml\"><FileDescription>" + QByteArray(20000, 'd') +
                          "</FileDescription>";
        for (int i = 0; i < 2; ++i)
            text += "<Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"0\" Word=\"dup\" "
                    "Note=\"\"/>";
        ArchiveFixture::write(f.archive(), text + "</root>");
        f.open();
        ArchiveFixture reader;
        QCOMPARE(reader.db->OpenDatabase(f.dir.path()), com::S_OK);
        com::VariantBool status = 0;
        QCOMPARE(f.db->RemoveItem(wordQuery("dup"), &status), com::S_OK);
        QCOMPARE(status, com::VARIANT_TRUE);
        const QString journal = xml::storeJournalPath(f.archive());
        // The length after the first line, to which the journal is cut back below.
        const qint64 cut = QFileInfo(journal).size();
        QVERIFY(f.add("gone"));
        QCOMPARE(reader.words(), (QStringList{"dup", "gone"}));
        QVERIFY(QFile::resize(journal, cut));
        QCOMPARE(reader.words(), QStringList{"dup"});
    }

    // The walk's filters select what the queries they stand for select.
    void walkFiltersMatchTheirQueries_data() {
        QTest::addColumn<QString>("query");
        // The value to filter by; kNone for none.
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("pending");
        QTest::newRow("all") << "Object" << kNone << false;
        QTest::newRow("value") << "Object[@NumericEquivalent = 7]" << 7 << false;
        QTest::newRow("pending") << "Object[@Sent = '0']" << kNone << true;
    }
    void walkFiltersMatchTheirQueries() {
        QFETCH(QString, query);
        QFETCH(int, value);
        QFETCH(bool, pending);
        ArchiveFixture f;
        // The records are near misses for the filters. In XPath 1.0 the text " 7" equals the
        // number 7, while "+7" is no number, so the value query selects a and b. "00" is not the
        // text "0", so the pending query selects a and e. The element Other does not count as a
        // record in any row.
        ArchiveFixture::write(f.archive(),
                              "<root><Object Word=\"a\" NumericEquivalent=\"7\" Sent=\"0\"/>"
                              "<Object Word=\"b\" NumericEquivalent=\" 7\" Sent=\"-1\"/>"
                              "<Object Word=\"c\" NumericEquivalent=\"+7\" Sent=\"00\"/>"
                              "<Other Word=\"d\" NumericEquivalent=\"7\" Sent=\"0\"/>"
                              "<Object Word=\"e\" NumericEquivalent=\"8\" Sent=\"0\"/></root>");
        f.open();
        RecordFilter filter;
        // kNone stands for no value in the table, because its column is a plain int, and becomes
        // an empty optional here.
        filter.value = value == kNone ? std::nullopt : std::optional(value);
        filter.pendingOnly = pending;
        // Captures the filter by reference, so the later calls walk with the changed range and
        // limit.
        auto walk = [&] {
            QStringList walked;
            f.db->WalkRecords(filter,
                              [&](const RecordView& r) { walked << xml::textOfUtf8(r.word); });
            return walked;
        };
        const QStringList all = f.words(query);
        QCOMPARE(walk(), all);
        // A screen at a time: from the place after the first record seen, one record.
        std::int64_t first = -1;
        // Keeps the position of the first record that passes; positions are not negative, so -1
        // means none yet.
        f.db->WalkRecords(filter, [&](const RecordView& r) {
            if (first < 0)
                first = r.position;
        });
        // Starts one place after the first match and takes one record, which must be the second
        // match: for the value row that is b.
        filter.fromPosition = first + 1;
        filter.limit = 1;
        QCOMPARE(walk(), all.mid(1, 1));
        filter.fromPosition = 0;
        // A limit of 0 means no limit, and position 0 is the beginning, so the full result comes
        // back.
        filter.limit = 0;
        QCOMPARE(walk(), all);
    }

    // A row addressed by place and texts: the record there, or else the first that reads
    // the same; nothing when none does.
    void removeRecordAt() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("a", 1, "GoN", "x"));
        QVERIFY(f.add("b", 1, "GoN", "x"));
        QVERIFY(f.add("a", 1, "Heb", "x"));
        bool removed = false;
        // The template's FileDescription is element 0.
        QCOMPARE(f.db->RemoveRecordAt(3, "a", "Heb", "x", &removed), com::S_OK);
        QVERIFY(removed);
        // Place 0 holds the FileDescription, which does not match, so the first record with these
        // texts is removed instead: b at place 2.
        QCOMPARE(f.db->RemoveRecordAt(0, "b", "GoN", "x", &removed), com::S_OK);
        QVERIFY(removed);
        // No b is left, and the record at place 1 has another word. The call still succeeds, sets
        // the flag back to false and leaves a (GoN) alone.
        QCOMPARE(f.db->RemoveRecordAt(1, "b", "GoN", "x", &removed), com::S_OK);
        QVERIFY(!removed);
        QCOMPARE(f.words(), QStringList{"a"});
    }

    // A clean exit of the application folds the journal, so the file alone holds every
    // change. Last, since it runs the application's event loop to its end.
    void quittingFoldsTheJournal() {
        ArchiveFixture f;
        // The long description makes the file big enough for the add to go to a journal, without
        // which there would be nothing to fold.
        QByteArray text =
            "<root><FileDescription>" + QByteArray(20000, 'd') + "</FileDescription></root>";
        ArchiveFixture::write(f.archive(), text);
        f.open();
        QVERIFY(f.add("kept"));
        const QString journal = xml::storeJournalPath(f.archive());
        QVERIFY(QFile::exists(journal));
        // A quit before the event loop runs would have no effect, so it is queued and takes place
        // as soon as exec() starts.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(!QFile::exists(journal));
        QVERIFY(ArchiveFixture::read(f.archive()).contains("Word=\"kept\""));
    }
};

// Creates the QCoreApplication whose event loop the last test runs; no GUI is needed.
QTEST_GUILESS_MAIN(TestXDatabase)
#include "tst_xdatabase.moc"
