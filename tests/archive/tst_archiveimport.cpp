/*
 * Takes records out of a word archive into files and brings files and texts back in, checking the
 * returned code, the message boxes and the bytes left on disk. Every test works on an
 * ArchiveFixture with its own folder, its database and a list of the boxes shown; calling open()
 * again makes the test look at what was really saved. A refused import answers S_FALSE, shows one
 * box and must leave the archive's bytes alone, while an export that cannot be written returns an
 * error and shows nothing.
 */
#include "platform/xml/XmlDocument.h"
#include "support/ArchiveFixture.h"
#include "support/FileSizeLimit.h"
#include "support/StrictXml.h"

#include <QDir>
#include <QStringEncoder>

using namespace dv;

namespace {
// The word goes through xpathLiteral so that quotes in it stay part of the text and cannot end the
// literal.
QString wordQuery(const QString& word) {
    return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
}
} // namespace

// Qt Test calls the private slots one by one, and a slot whose name ends in _data supplies the
// rows for the slot it is named after.
class TestArchiveImport : public QObject {
    Q_OBJECT
private slots:
    void exportFileIsTheRecordAlone() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("Hello", 18, "GoN", "first"));
        // The same word under a second cypher is a second record, so the query below matches two
        // and GetXml has to give the first.
        QVERIFY(f.add("Hello", 5, "Heb", "second"));
        QString xml;
        QCOMPARE(f.db->GetXml(wordQuery("Hello"), &xml), com::S_OK);
        const QString file = f.path("hello.xml");
        QCOMPARE(f.db->ExportToFile(file, xml), com::S_OK);
        QCOMPARE(ArchiveFixture::read(file),
                 QByteArray("<Object Cypher=\"GoN\" NumericEquivalent=\"18\" Sent=\"0\" "
                            "Word=\"Hello\" Note=\"first\"/>"));
        // Filled beforehand, so that the null check proves GetXml reset it: no match is a success
        // with a null string.
        QString none = "x";
        QCOMPARE(f.db->GetXml(wordQuery("absent"), &none), com::S_OK);
        QVERIFY(none.isNull());
    }

    // Export then import gives back the same record, whatever its texts hold.
    void roundTrip_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("note");
        QTest::newRow("plain") << "Hello"
                               << "";
        QTest::newRow("quotes") << "it's \"x\""
                                << "'\"";
        QTest::newRow("markup") << "<&>"
                                << "a & b < c";
        QTest::newRow("newlines") << "two\nlines"
                                  << "\r\n\t";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Ελληνικά") << QString::fromUtf8("ĳ ß ✓");
    }
    // Adds a record, exports it, imports the file into the same archive and expects two equal
    // records. The boxes are checked as well, since a successful import has to be silent.
    void roundTrip() {
        QFETCH(QString, word);
        QFETCH(QString, note);
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add(word, -42, "GoN", note));
        QString xml;
        f.db->GetXml(wordQuery(word), &xml);
        const QString file = f.path("export.xml");
        f.db->ExportToFile(file, xml);
        QVERIFY(!ArchiveFixture::read(file).endsWith('\n'));
        QCOMPARE(f.db->AppendXml(file, com::VARIANT_FALSE), com::S_OK);
        QVERIFY(f.ui->messages.empty());
        // Reopened so that the records compared come from disk and not from memory.
        f.open();
        const auto records = f.query(wordQuery(word));
        QCOMPARE(records.size(), size_t(2)); // import skips the duplicate rule
        QCOMPARE(records[0], records[1]);
        // The fields of Record stand in the order note, word, sent flag, value, cypher.
        QCOMPARE(records[1], (Record{note, word, 0, -42, "GoN"}));
    }

    // A file that cannot be written fails the call, shows nothing and keeps what was there.
    void exportThatCannotBeWritten_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "no/such/dir/x.xml";
        QTest::newRow("a folder") << "folder";
        // The target holds "<old/>" from before the limit is set, so this row shows that a failed
        // export does not cut off or replace an existing file.
        QTest::newRow("full disk over a file") << "old.xml";
    }
    void exportThatCannotBeWritten() {
        QFETCH(QString, target);
        ArchiveFixture f;
        f.open();
        QVERIFY(QDir(f.dir.path()).mkdir("folder"));
        ArchiveFixture::write(f.path("old.xml"), "<old/>");
        const QByteArray before = ArchiveFixture::read(f.path(target));
        com::HRESULT hr = com::S_OK;
        {
            // Four bytes are fewer than the text to write needs. The limit ends with the block,
            // before any check reads files again.
            const FileSizeLimit full(4);
            hr = f.db->ExportToFile(f.path(target), "<Object Word=\"long enough\"/>");
        }
        QCOMPARE(hr, xml::XML_E_WRITE_FAULT);
        QVERIFY(!f.db->lastError().isEmpty());
        QCOMPARE(ArchiveFixture::read(f.path(target)), before);
        QVERIFY(f.ui->messages.empty());
    }

    // Import appends the root element of the given document as it is. For a whole archive that is
    // its "root", which lands as a child of this archive's own root: the record is then found by
    // "root/Object", and a query for "Object" still sees "mine" alone.
    void importingAWholeArchiveNestsIt() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("mine"));
        ArchiveFixture other;
        other.open();
        QVERIFY(other.add("theirs"));
        QCOMPARE(f.db->AppendXml(other.archive(), com::VARIANT_FALSE), com::S_OK);
        QCOMPARE(f.words(), QStringList{"mine"});
        f.open();
        QCOMPARE(f.query("root/Object").size(), size_t(1));
        QCOMPARE(f.words(), QStringList{"mine"});
    }

    void importText() {
        ArchiveFixture f;
        f.open();
        const QString record =
            "<Object Cypher=\"GoN\" NumericEquivalent=\"7\" Sent=\"0\" Word=\"typed\" Note=\"\"/>";
        // VARIANT_TRUE is -1 and marks the first argument as XML text instead of a file name.
        QCOMPARE(f.db->AppendXml(record, com::VARIANT_TRUE), com::S_OK);
        QCOMPARE(f.words(), QStringList{"typed"});
        // Only -1 means "text": any other value names a file.
        QCOMPARE(f.db->AppendXml(record, 1), com::S_FALSE);
        QCOMPARE(f.ui->messages.size(), size_t(1));
        // The text is compared exactly as the program shows it, spelling included.
        QCOMPARE(f.ui->messages[0].text, QStringLiteral("undable to open import file!"));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Error"));
        QCOMPARE(f.ui->messages[0].icon, ui::Icon::None);
    }

    // Bad import data is refused with the parse box, or imported, never crashing; a
    // refusal leaves the archive file as it was.
    void badImports_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("imported");
        QTest::newRow("not XML") << QByteArray("this is not xml") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The length is given because the bytes contain NULs, at which a plain C string would end.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16) << false;
        QTest::newRow("unclosed") << QByteArray("<Object Word=\"x\">") << false;
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE z [<!ENTITY a \"aaaaaaaaaa\">";
        QByteArray prev = "a";
        // Each entity repeats the one before it ten times: "a" is 10 characters, e0 is 100, and
        // e8, the one the attribute uses, would be 10,000,000,000, all from a text of less than a
        // kilobyte.
        for (int i = 0; i < 9; ++i) {
            const QByteArray name = "e" + QByteArray::number(i);
            laughs +=
                "<!ENTITY " + name + " \"" + QByteArray("&" + prev + ";").repeated(10) + "\">";
            prev = name;
        }
        laughs += "]><Object Word=\"&" + prev + ";\"/>";
        // A conforming parser stops the expansion and refuses the file.
        QTest::newRow("billion laughs") << laughs << false;
        QTest::newRow("invalid UTF-8") << QByteArray("<Object Word=\"\xFF\"/>") << false;
        QTest::newRow("declared UTF-8, is Latin-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Object Word=\"\xE4\"/>")
            << false;
        QTest::newRow("raw control character") << QByteArray("<Object Word=\"\x1B[2J\"/>") << false;
        QTest::newRow("reference to U+0001") << QByteArray("<Object Word=\"&#1;\"/>") << false;
        QTest::newRow("reference to NUL") << QByteArray("<Object Word=\"a&#0;b\"/>") << false;
        QTest::newRow("reference to U+FFFF") << QByteArray("<Object>&#xFFFF;</Object>") << false;
        QTest::newRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-unknown\"?><Object/>") << false;
        // The one row that is accepted. Code that recursed once per level would need 100,000 stack
        // frames to parse, save or free this tree.
        QTest::newRow("nested 100000 deep")
            << QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) << true;
    }
    void badImports() {
        QFETCH(QByteArray, content);
        QFETCH(bool, imported);
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("kept"));
        const QByteArray before = ArchiveFixture::read(f.archive());
        const QString file = f.path("import.xml");
        ArchiveFixture::write(file, content);
        QCOMPARE(f.db->AppendXml(file, com::VARIANT_FALSE), imported ? com::S_OK : com::S_FALSE);
        if (imported) {
            QVERIFY(f.ui->messages.empty());
            // Bounds what saving may add. Indenting by a single space per level would add about
            // 5,000,000,000 bytes for the opening tags alone, against 700,000 bytes of content.
            QVERIFY(ArchiveFixture::read(f.archive()).size() <
                    before.size() + content.size() + 4096);
        } else {
            QCOMPARE(f.ui->messages.size(), size_t(1));
            const ui::MessageBox& box = f.ui->messages[0];
            QCOMPARE(box.caption, QStringLiteral("Parse Error"));
            QCOMPARE(box.icon, ui::Icon::Exclamation);
            // Only the start of the code is compared, because the rows fail for different reasons.
            QVERIFY(box.text.startsWith("Error: \n  HRESULT = 0xc00ce"));
            QVERIFY(box.text.contains("Error Description: "));
            QCOMPARE(box.text, f.db->lastError());
            QCOMPARE(ArchiveFixture::read(f.archive()), before);
            QCOMPARE(f.words(), QStringList{"kept"});
        }
    }

    // Feeds 100 MiB of text that is no XML and expects the ordinary refusal with a single box.
    void largeImportIsBounded() {
        ArchiveFixture f;
        f.open();
        QFile file(f.path("big.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            file.write(block);
        // Closing flushes what is still buffered, so the import finds the file at its full size.
        file.close();
        QCOMPARE(f.db->AppendXml(file.fileName(), com::VARIANT_FALSE), com::S_FALSE);
        QCOMPARE(f.ui->messages.size(), size_t(1));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Parse Error"));
    }

    // An import is read by its declaration; the archive gets the characters, as UTF-8.
    void importIsDecodedByItsDeclaration_data() {
        QTest::addColumn<QByteArray>("content");
        // The word is two non-ASCII letters, which take one byte each in the Latin encodings and
        // two in UTF-8 and UTF-16. Reading the file under the wrong encoding would therefore
        // change the word.
        const QString record = QString::fromUtf8(
            "<?xml version=\"1.0\" encoding=\"%1\"?><Object Cypher=\"GoN\" "
            "NumericEquivalent=\"1\" Sent=\"0\" Word=\"\xC3\xA4\xC3\x9F\" Note=\"\"/>");
        QTest::newRow("ISO-8859-1") << record.arg("ISO-8859-1").toLatin1();
        QTest::newRow("windows-1252") << record.arg("windows-1252").toLatin1();
        QTest::newRow("UTF-16LE with BOM") << QByteArray(QStringEncoder(
            QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(record.arg("UTF-16")));
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + record.arg("UTF-8").toUtf8();
    }
    void importIsDecodedByItsDeclaration() {
        QFETCH(QByteArray, content);
        ArchiveFixture f;
        f.open();
        ArchiveFixture::write(f.path("import.xml"), content);
        QCOMPARE(f.db->AppendXml(f.path("import.xml"), com::VARIANT_FALSE), com::S_OK);
        QVERIFY(f.ui->messages.empty());
        const QString word = QString::fromUtf8("\xC3\xA4\xC3\x9F");
        QCOMPARE(f.words(), QStringList{word});
        const QByteArray saved = ArchiveFixture::read(f.archive());
        // An empty string from strictXmlError means that it found nothing to object to.
        QCOMPARE(strictXmlError(saved), QString());
        QVERIFY(saved.contains(word.toUtf8()));
    }

    // U+0007 is outside the characters XML 1.0 allows. Text passed directly is refused like a file
    // is, with the parse box and an untouched archive.
    void importTextWithCharactersXmlCannotHoldIsRefused() {
        ArchiveFixture f;
        f.open();
        const QByteArray before = ArchiveFixture::read(f.archive());
        QCOMPARE(f.db->AppendXml(QStringLiteral("<Object Word=\"\u0007\"/>"), com::VARIANT_TRUE),
                 com::S_FALSE);
        QCOMPARE(f.ui->messages.size(), size_t(1));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Parse Error"));
        QCOMPARE(ArchiveFixture::read(f.archive()), before);
    }

    // An export file is XML that an import reads back: a text it could not hold is not
    // written.
    void exportRefusesTextXmlCannotHold() {
        ArchiveFixture f;
        f.open();
        const QString file = f.path("export.xml");
        QCOMPARE(f.db->ExportToFile(file, QStringLiteral("<Object Word=\"\u0001\"/>")),
                 com::E_INVALIDARG);
        // The refusal comes before the file is created, so no empty or partial export is left
        // behind.
        QVERIFY(!QFile::exists(file));
        // U+FEFF is an allowed character inside a document; only at the very start of a file is it
        // a byte-order mark. It must therefore come back from the import as the word.
        QCOMPARE(f.db->ExportToFile(file, QStringLiteral("<Object Word=\"\uFEFF\"/>")), com::S_OK);
        QCOMPARE(f.db->AppendXml(file, com::VARIANT_FALSE), com::S_OK);
        QCOMPARE(f.words(), QStringList{QStringLiteral("\uFEFF")});
    }

    // A large import is parsed straight into the archive when it is plain UTF-8; what it
    // appends is what the general way appends, and what that way refuses stays refused.
    void bulkImport_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("taken");
        QTest::newRow("plain UTF-8")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>")
            << QByteArray("<Object Word=\"\xd7\xa9 &amp; &#x5D0;\" Note=\"a&#10;b\"/>") << true;
        // An XML parser turns a raw line end or tab within an attribute into a space, but keeps
        // the characters that references such as &#13; name. The row mixes both forms, so handling
        // them alike would show.
        QTest::newRow("byte-order mark, line ends and references to them")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n")
            << QByteArray("<Object Word=\"a\r\nb\tc\" Note=\"&#13;&#10;&#9;&gt;\"/>\r") << true;
        // The record with its line end is 70,018 bytes, so the loop in bulkImport writes two of
        // them and stops at 140,042 bytes.
        QTest::newRow("a huge attribute")
            << QByteArray() << "<Object Word=\"" + QByteArray(70000, 'w') + "\"/>" << true;
        QTest::newRow("declared Latin-1")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
            << QByteArray("<Object Word=\"\xe9\"/>") << true;
        QTest::newRow("a comment")
            << QByteArray() << QByteArray("<Object Word=\"w\"/><!-- c -->") << true;
        QTest::newRow("reference to a control character")
            << QByteArray() << QByteArray("<Object Word=\"&#1;\"/>") << false;
        QTest::newRow("undeclared entity")
            << QByteArray() << QByteArray("<Object Word=\"&e;\"/>") << false;
    }
    // Imports a document of at least 100 KiB and compares the result with what the general parser
    // makes of the same bytes, so the expected value is computed and not written down.
    void bulkImport() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, record);
        QFETCH(bool, taken);
        ArchiveFixture f;
        f.open();
        QByteArray text = head + "<root>";
        while (text.size() < 100 * 1024)
            text += record + "\n";
        text += "</root>\n";
        const QString file = f.path("bulk.xml");
        ArchiveFixture::write(file, text);
        const QByteArray before = ArchiveFixture::read(f.archive());
        QCOMPARE(f.db->AppendXml(file, com::VARIANT_FALSE), taken ? com::S_OK : com::S_FALSE);
        if (!taken) {
            QCOMPARE(f.ui->messages.size(), size_t(1));
            QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Parse Error"));
            QCOMPARE(ArchiveFixture::read(f.archive()), before);
            return;
        }
        // Parses the same bytes by the general way to get the expected tree.
        xml::Document general;
        QVERIFY(general.loadXml(text));
        QString appended;
        // The imported document's root hangs below the archive's own root, so the query "root"
        // selects exactly what was appended.
        QCOMPARE(f.db->GetXml("root", &appended), com::S_OK);
        QCOMPARE(appended, general.documentElement().xml());
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc output is included below because the
// class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestArchiveImport)
#include "tst_archiveimport.moc"
