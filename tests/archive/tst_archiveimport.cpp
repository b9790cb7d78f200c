#include "../common/FileSizeLimit.h"
#include "ArchiveFixture.h"
#include "platform/xml/XmlDocument.h"

#include <QDir>

using namespace dv;

namespace {
QString wordQuery(const QString& word) {
    return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
}
} // namespace

class TestArchiveImport : public QObject {
    Q_OBJECT
private slots:
    void exportFileIsTheRecordAlone() {
        ArchiveFixture f;
        f.open();
        QVERIFY(f.add("Hello", 18, "GoN", "first"));
        QVERIFY(f.add("Hello", 5, "Heb", "second"));
        QString xml;
        QCOMPARE(f.db->GetXml(wordQuery("Hello"), &xml), com::S_OK);
        const QString file = f.path("hello.xml");
        QCOMPARE(f.db->ExportToFile(file, xml), com::S_OK);
        QCOMPARE(ArchiveFixture::read(file),
                 QByteArray("<Object Cypher=\"GoN\" NumericEquivalent=\"18\" Sent=\"0\" "
                            "Word=\"Hello\" Note=\"first\"/>"));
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
        f.open();
        const auto records = f.query(wordQuery(word));
        QCOMPARE(records.size(), size_t(2)); // import skips the duplicate rule
        QCOMPARE(records[0], records[1]);
        QCOMPARE(records[1], (Record{note, word, 0, -42, "GoN"}));
    }

    // A file that cannot be written fails the call, shows nothing and keeps what was there.
    void exportThatCannotBeWritten_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "no/such/dir/x.xml";
        QTest::newRow("a folder") << "folder";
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
            const FileSizeLimit full(4);
            hr = f.db->ExportToFile(f.path(target), "<Object Word=\"long enough\"/>");
        }
        QCOMPARE(hr, xml::XML_E_WRITE_FAULT);
        QVERIFY(!f.db->lastError().isEmpty());
        QCOMPARE(ArchiveFixture::read(f.path(target)), before);
        QVERIFY(f.ui->messages.empty());
    }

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
        QCOMPARE(f.db->AppendXml(record, com::VARIANT_TRUE), com::S_OK);
        QCOMPARE(f.words(), QStringList{"typed"});
        // Only -1 means "text": any other value names a file.
        QCOMPARE(f.db->AppendXml(record, 1), com::S_OK);
        QCOMPARE(f.ui->messages.size(), size_t(1));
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
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16) << false;
        QTest::newRow("unclosed") << QByteArray("<Object Word=\"x\">") << false;
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE z [<!ENTITY a \"aaaaaaaaaa\">";
        QByteArray prev = "a";
        for (int i = 0; i < 9; ++i) {
            const QByteArray name = "e" + QByteArray::number(i);
            laughs +=
                "<!ENTITY " + name + " \"" + QByteArray("&" + prev + ";").repeated(10) + "\">";
            prev = name;
        }
        laughs += "]><Object Word=\"&" + prev + ";\"/>";
        QTest::newRow("billion laughs") << laughs << true;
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
        QCOMPARE(f.db->AppendXml(file, com::VARIANT_FALSE), com::S_OK);
        if (imported) {
            QVERIFY(f.ui->messages.empty());
            QVERIFY(ArchiveFixture::read(f.archive()).size() <
                    before.size() + content.size() + 4096);
        } else {
            QCOMPARE(f.ui->messages.size(), size_t(1));
            const ui::MessageBox& box = f.ui->messages[0];
            QCOMPARE(box.caption, QStringLiteral("Parse Error"));
            QCOMPARE(box.icon, ui::Icon::Exclamation);
            QVERIFY(box.text.startsWith("Error: \n  HRESULT = 0xc00ce"));
            QVERIFY(box.text.contains("Error Description: "));
            QCOMPARE(box.text, f.db->lastError());
            QCOMPARE(ArchiveFixture::read(f.archive()), before);
            QCOMPARE(f.words(), QStringList{"kept"});
        }
    }

    void largeImportIsBounded() {
        ArchiveFixture f;
        f.open();
        QFile file(f.path("big.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            file.write(block);
        file.close();
        QCOMPARE(f.db->AppendXml(file.fileName(), com::VARIANT_FALSE), com::S_OK);
        QCOMPARE(f.ui->messages.size(), size_t(1));
        QCOMPARE(f.ui->messages[0].caption, QStringLiteral("Parse Error"));
    }
};

QTEST_GUILESS_MAIN(TestArchiveImport)
#include "tst_archiveimport.moc"
