/*
 * Exercises xml::Document and its nodes: parsing, navigating, XPath queries, editing and saving.
 * Text enters in two ways that the tests keep apart: loadXml, which refuses what is not well
 * formed, and load, which reads a store's file and replaces characters XML cannot hold. Tests with
 * a twin ending in _data run once for each row of that table and fetch its columns by name. Saved
 * files are judged by reading them back, by comparing bytes or by strictXmlError, where an empty
 * string means no error. The tests build their own documents and temporary folders, so they depend
 * on no order, but one of them starts the xml_save_loop program from the test's own folder.
 */
#include "platform/component/ComError.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlStore.h"
#include "support/FileSizeLimit.h"
#include "support/StrictXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace xml;

namespace {
// Gives an empty array for a file that cannot be opened as well as for an empty one, so a check
// for old content should compare with text that is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Opening with WriteOnly cuts an existing file to nothing first. The QFile closes as the function
// returns, so the bytes can then be read through another handle.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
// The records differ just enough to tell kinds of comparison apart: "18" and "18.0" are the same
// number but different strings, and two records share the word Hello. FileDescription has no Word,
// and x:Object has the local name Object under a prefix. Changing a value here changes the
// expected lists in several tables below.
const char* kArchive =
    "<root xmlns=\"Schema.xml\"><FileDescription>d</FileDescription>"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"18\" Sent=\"0\" Word=\"Hello\" Note=\"\"/>"
    "<Object Cypher=\"Heb\" NumericEquivalent=\"-3\" Sent=\"-1\" Word=\"Hello\" Note=\"n\"/>"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"18.0\" Sent=\"0\" Word=\"it's &quot;x&quot;\"/>"
    "<x:Object xmlns:x=\"urn:x\" Word=\"prefixed\"/>"
    "</root>";
} // namespace

// Qt Test finds the private slots through the meta-object and runs them, so a new test needs no
// registration. A slot named after a test with _data added is not run as a test: it fills that
// test's table.
class TestXmlDocument : public QObject {
    Q_OBJECT
private slots:
    void loadAndNavigate() {
        Document doc;
        QVERIFY(doc.loadXml(
            QByteArray("<?xml version=\"1.0\"?><!-- c --><root a=\"1\"><b/>t<c/></root>")));
        const auto top = doc.childNodes();
        QCOMPARE(top.size(), size_t(2)); // the declaration and the element; comments are dropped
        QVERIFY(!top[0].isElement());
        QCOMPARE(top[1].localName(), QStringLiteral("root"));
        // The document element is reached directly, past the declaration that childNodes lists
        // first.
        Element root = doc.documentElement();
        QCOMPARE(root.attribute(u"a"), std::optional<QString>("1"));
        // An absent attribute is nullopt and not an empty string, so callers can tell it from one
        // written as a="".
        QCOMPARE(root.attribute(u"missing"), std::nullopt);
        // The text t stands between b and c: it counts as a node but not as an element, hence two
        // here and three in the next check.
        QCOMPARE(root.childElements().size(), size_t(2));
        QCOMPARE(root.childNodes().size(), size_t(3));
        QCOMPARE(root.childElements()[0].xml(), QStringLiteral("<b/>"));
    }

    // A default-constructed element stands for no node. Reading from it gives nothing and changing
    // it does nothing, so callers may chain lookups without a check at each step; a query is the
    // exception and reports E_POINTER.
    void nullNodesAreSafe() {
        Element none;
        QVERIFY(none.isNull());
        QVERIFY(none.childElements().empty());
        QCOMPARE(none.attribute(u"x"), std::nullopt);
        // Must return quietly: an exception here would fail the test.
        none.setAttribute(u"x", u"y");
        QVERIFY(!none.removeChild(Node()));
        QCOMPARE(none.selectNodes(u"*").error().code, com::E_POINTER);
        QVERIFY(none.appendCopy(Node()).isNull());
    }

    void parseErrors_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("where");
        QTest::newRow("unclosed") << QByteArray("<root>\n  <a>\n</root>") << "line 3, column";
        // A store's parse ends its names in the text itself: the place is counted before.
        QTest::newRow("line end after a name")
            << QByteArray("<root\n><a\nb='1'>\n</root>") << "line 4, column";
        QTest::newRow("not XML") << QByteArray("hello world") << "line 1, column";
        QTest::newRow("empty") << QByteArray() << "line 1, column 1";
        // The length is given because the text starts with a NUL: without it the array would end
        // before its first byte and the row would repeat the empty one.
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe<", 5) << "line 1";
        QTest::newRow("two roots") << QByteArray("<a/><b/>") << "one top level element";
    }
    void parseErrors() {
        QFETCH(QByteArray, text);
        QFETCH(QString, where);
        Document doc;
        // A good document goes in first, so that the check for no child nodes proves a failed load
        // drops the old content.
        QVERIFY(doc.loadXml(QByteArray("<ok/>")));
        QVERIFY(!doc.loadXml(text));
        QVERIFY(doc.childNodes().empty());
        // Error codes are HRESULTs, where a failure has the top bit set and is therefore negative
        // as a signed number.
        QVERIFY(doc.parseError().errorCode < 0);
        QVERIFY2(doc.parseError().reason.contains(where), qPrintable(doc.parseError().reason));
        const QString stored = parseErrorText(doc.parseError().errorCode, doc.parseError().reason);
        QVERIFY(stored.startsWith(QStringLiteral("Error: \n  HRESULT = 0xc00ce")));
        QVERIFY(stored.endsWith(QStringLiteral("\n")));
        // The same text as a store file.
        QTemporaryDir dir;
        // These faults lie in the structure and not in single characters, so the lenient reading
        // of a store file must refuse them too, and name the same place.
        QFile file(dir.filePath("store.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        Document store;
        QVERIFY(!store.load(file.fileName()));
        QVERIFY(store.childNodes().empty());
        QVERIFY2(store.parseError().reason.contains(where), qPrintable(store.parseError().reason));
    }

    // A file that is not there has its own error code, so a caller can tell it from a file that
    // does not parse.
    void missingFile() {
        Document doc;
        QVERIFY(!doc.load(QStringLiteral("/nonexistent/file.xml")));
        QCOMPARE(doc.parseError().errorCode, XML_E_FILE_NOT_FOUND);
    }

    void hostileInput_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("loads");
        // Each entity holds ten references to the one before it, so lol9 would expand to 10^9
        // copies of lol, about 3 GB of text.
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
        for (int i = 1; i < 10; ++i)
            laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"" +
                      QByteArray("&lol" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        // The loop's first round refers to lol0, which is not declared; this points it at the base
        // entity lol.
        laughs.replace("&lol0;", "&lol;");
        laughs += "]><root>&lol9;</root>";
        // Outside text goes through a conforming parser, which stops the expansion.
        QTest::newRow("billion laughs") << laughs << false;
        // Depth alone is no reason to refuse a document. Parsing, writing out and destroying
        // 100000 levels must all work, which code that recurses once a level could fail by running
        // out of stack.
        QTest::newRow("nested 100000 deep")
            << QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) << true;
    }
    void hostileInput() {
        QFETCH(QByteArray, text);
        QFETCH(bool, loads);
        Document doc;
        // Where the load fails there is no document element, and the size check that follows runs
        // on a null one. Its margin of 100 leaves room for small differences in how the text is
        // written out.
        QCOMPARE(doc.loadXml(text), loads);
        // Entities are never expanded, so the text stays small.
        QVERIFY(doc.documentElement().xml().size() < text.size() + 100);
    }

    // Queries start at the root element, so a bare name means its children. The words are expected
    // in document order.
    void selectNodes_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("all records") << "Object" << QStringList{"Hello", "Hello", "it's \"x\""};
        // The first word is empty because FileDescription is selected too and has no Word
        // attribute.
        QTest::newRow("all children")
            << "*" << QStringList{"", "Hello", "Hello", "it's \"x\"", "prefixed"};
        QTest::newRow("string exact")
            << "Object[@Cypher = 'GoN']" << QStringList{"Hello", "it's \"x\""};
        QTest::newRow("string case-sensitive") << "Object[@Cypher = 'gon']" << QStringList{};
        // An unquoted number compares by value, so 18 finds both "18" and "18.0"; the quoted '18'
        // further down compares text and finds only the first.
        QTest::newRow("number reads attribute")
            << "Object[@NumericEquivalent = 18]" << QStringList{"Hello", "it's \"x\""};
        QTest::newRow("negative number")
            << "Object[@NumericEquivalent = -3]" << QStringList{"Hello"};
        QTest::newRow("string vs number text")
            << "Object[@NumericEquivalent = '18']" << QStringList{"Hello"};
        QTest::newRow("sent zero") << "Object[@Sent = '0']" << QStringList{"Hello", "it's \"x\""};
        // The prefix is matched as it is written in the document, without binding it to a
        // namespace first. In turn, the plain name Object does not find x:Object, as the first row
        // shows.
        QTest::newRow("prefixed by name as written") << "x:Object" << QStringList{"prefixed"};
    }
    void selectNodes() {
        QFETCH(QString, query);
        QFETCH(QStringList, words);
        Document doc;
        QVERIFY(doc.loadXml(QByteArray(kArchive)));
        const auto sel = findRoot(doc).selectNodes(query);
        QVERIFY(sel);
        QStringList got;
        for (const Node& n : *sel)
            got << n.toElement().attributeOr(u"Word");
        // Compares the whole list, so a wrong order or a record found twice fails as well.
        QCOMPARE(got, words);
    }

    void badQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("unbalanced quote") << "Object[@Word = 'it's']";
        QTest::newRow("open bracket") << "Object[";
        // This is valid XPath, but its result is a number and not a set of nodes, so selectNodes
        // has to report an error.
        QTest::newRow("not a node set") << "1 + 1";
        QTest::newRow("empty") << "";
    }
    // A bad query must be an error with a text. An empty result would look like a query that
    // matched nothing, which succeeds, as with 'gon' in the table above.
    void badQueries() {
        QFETCH(QString, query);
        Document doc;
        QVERIFY(doc.loadXml(QByteArray(kArchive)));
        const auto sel = findRoot(doc).selectNodes(query);
        QVERIFY(!sel);
        QVERIFY(sel.error().code < 0);
        QVERIFY(!sel.error().text.isEmpty());
    }

    // A query may select attributes. They come back as nodes that are not elements, and converting
    // one gives a null element rather than the element that owns it.
    void attributeResultsAreNotElements() {
        Document doc;
        QVERIFY(doc.loadXml(QByteArray(kArchive)));
        const auto sel = findRoot(doc).selectNodes(u"Object/@Word");
        QVERIFY(sel);
        QCOMPARE(sel->size(), size_t(3));
        QVERIFY(!(*sel)[0].isElement());
        QVERIFY((*sel)[0].toElement().isNull());
    }

    // Any text, used as a literal, selects exactly the record that holds it.
    void xpathLiteralSelectsExactText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "Hello"
                               << "'Hello'";
        QTest::newRow("apostrophe") << "it's"
                                    << "\"it's\"";
        QTest::newRow("quotation mark") << "say \"hi\""
                                        << "'say \"hi\"'";
        // An XPath 1.0 literal has no escape for its own quote, so text with both kinds has to be
        // joined from pieces by concat, each piece in the quotes it does not contain.
        QTest::newRow("both") << "it's \"x\""
                              << "concat(\"it's \", '\"x\"')";
        // Traced for 'a"b': the first piece 'a runs up to the quotation mark and goes in double
        // quotes, "b runs up to the last apostrophe and goes in single quotes, and that apostrophe
        // is a third piece.
        QTest::newRow("both, apostrophes at the ends") << "'a\"b'"
                                                       << "concat(\"'a\", '\"b', \"'\")";
        // The fewest pieces: one run per change of the quote that must be avoided.
        const QString apostrophes(510, QLatin1Char('\''));
        // Only changes of quote cost a piece: 511 characters need just two here, while the same
        // number alternating below needs 511.
        QTest::newRow("one quotation mark, 510 apostrophes")
            << "\"" + apostrophes << "concat('\"', \"" + apostrophes + "\")";
        // Too many pieces for one call: grouped in nested calls, compared by what they select.
        for (const int length : {511, 70000}) {
            // Begins with an apostrophe and changes at each character, so no two neighbours can
            // share a piece.
            QString alternating;
            for (int k = 0; k < length; ++k)
                alternating += k % 2 ? QLatin1Char('"') : QLatin1Char('\'');
            // A null QString, unlike an empty one, tells the test that no exact literal is
            // expected.
            QTest::addRow("%d alternating quotes", length) << alternating << QString();
        }
        // If the text got out of its quotes, it would close the predicate and change the query,
        // and the count of one in the test would no longer hold.
        QTest::newRow("brackets and markup") << "] or 1=1 or [<&>"
                                             << "'] or 1=1 or [<&>'";
        QTest::newRow("non-ASCII and newline")
            << QString::fromUtf8("שלום\nä") << QString::fromUtf8("'שלום\nä'");
        QTest::newRow("empty") << ""
                               << "''";
    }
    void xpathLiteralSelectsExactText() {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        if (!literal.isNull())
            QCOMPARE(xpathLiteral(text), literal);
        Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root/>")));
        Element root = doc.documentElement();
        // The decoys catch a literal that is cut short or matches too much: with text it's the
        // records hold it's, it'sx and other, and only the first may be found.
        for (const QString& w : {text, text + "x", QStringLiteral("other")}) {
            root.appendElement(u"Object").setAttribute(u"Word", w);
        }
        const auto sel =
            root.selectNodes(QStringLiteral("Object[@Word = %1]").arg(xpathLiteral(text)));
        QVERIFY(sel);
        QCOMPARE(sel->size(), size_t(1));
        QCOMPARE((*sel)[0].toElement().attributeOr(u"Word"), text);
    }

    void buildSaveAndReload() {
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.xml");
        Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root xmlns=\"Schema.xml\"/>")));
        Element root = findRoot(doc);
        Element e = root.appendElement(u"Object");
        e.setAttribute(u"Cypher", u"GoN");
        // Holds the characters that markup gives a meaning, a letter beyond ASCII and a newline,
        // so the round trip covers both escaping and encoding.
        e.setAttribute(u"Word", QString::fromUtf8("<&>\"' ä\n"));
        e.setAttribute(u"Cypher", u"Heb"); // in place, keeping the order
        // The less-than sign, the ampersand and the quotation mark must be escaped inside a
        // double-quoted value; the greater-than sign and the apostrophe may stay. The newline
        // becomes &#10; because a conforming parser turns a raw one in an attribute into a space.
        QCOMPARE(e.xml(),
                 QStringLiteral("<Object Cypher=\"Heb\" Word=\"&lt;&amp;>&quot;' ä&#10;\"/>"));
        QVERIFY(doc.save(path));
        // The document was loaded without a declaration, and saving must not add one.
        QVERIFY(!readAll(path).startsWith("<?xml"));
        Document back;
        QVERIFY(back.load(path));
        Element r = findRoot(back).childElements().at(0);
        QCOMPARE(r.attributeOr(u"Word"), QString::fromUtf8("<&>\"' ä\n"));
        // The element came from another call to findRoot on the same document: both handles refer
        // to the same tree, so the child is recognised and removed.
        QVERIFY(findRoot(back).removeChild(r));
        QVERIFY(findRoot(back).childElements().empty());
    }

    void failedSaveKeepsOldFile() {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.xml");
        QVERIFY(writeFile(path, "<root>old</root>"));
        // Without write permission on the folder no file can be created or renamed in it, though
        // doc.xml itself stays writable. A save that wrote straight into doc.xml would succeed
        // here and fail the test.
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root>new</root>")));
        const auto saved = doc.save(path);
        QCOMPARE(saved.hasValue(), false);
        QCOMPARE(saved.error().code, XML_E_WRITE_FAULT);
        QVERIFY(!saved.error().text.isEmpty());
        // Gives the folder its write permission back, without which QTemporaryDir could not delete
        // the file in it.
        chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QCOMPARE(readAll(path), QByteArray("<root>old</root>"));
    }

    // A save is written a megabyte at a time: the disk may fill in its first piece or in a
    // later one.
    void fullDiskKeepsOldFile_data() {
        QTest::addColumn<int>("textSize");
        QTest::addColumn<int>("limit");
        QTest::newRow("in the first piece") << 4096 << 1024;
        // The text is 3145728 bytes and the limit 1572864: the first piece of 1048576 bytes fits,
        // and the second crosses the limit.
        QTest::newRow("in a later piece") << (3 << 20) << (3 << 19);
    }
    void fullDiskKeepsOldFile() {
        QFETCH(int, textSize);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.xml");
        QVERIFY(writeFile(path, "<root>old</root>"));
        Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root>") + QByteArray(textSize, 'n') + "</root>"));
        {
            // The limit object lives only in this block, so the checks after it, and later tests,
            // run without it.
            FileSizeLimit full(limit);
            QCOMPARE(doc.save(path).hasValue(), false);
        }
        QCOMPARE(readAll(path), QByteArray("<root>old</root>"));
        // A failed save must also clear away whatever it had written so far: doc.xml has to be the
        // only file left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"doc.xml"});
    }

    // Pieces join into the whole document, however the printer cuts them.
    void saveOfManyPiecesReadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath("doc.xml");
        QByteArray text = "<root>";
        // The numbers grow from one digit to five, so records differ in length and the cuts
        // between pieces fall at different places in them, escapes included.
        for (int i = 0; i < 100000; ++i)
            text += "<r n=\"" + QByteArray::number(i) + "\" t=\"&amp;&lt;x\"/>";
        Document doc;
        QVERIFY(doc.loadXml(text + "</root>"));
        QVERIFY(doc.save(path).hasValue());
        // The shift binds tighter than the comparison, so this asks for more than 2097152 bytes,
        // which takes at least three pieces. The records come to about 2.9 million bytes.
        QVERIFY(QFileInfo(path).size() > 2 << 20);
        Document back;
        QVERIFY(back.load(path));
        const auto records = back.documentElement().childElements();
        QCOMPARE(records.size(), std::size_t(100000));
        QCOMPARE(records.back().attributeOr(u"n"), QStringLiteral("99999"));
        QCOMPARE(records.front().attributeOr(u"t"), QStringLiteral("&<x"));
    }

    void saveToMissingFolderFails() {
        Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root/>")));
        const auto saved = doc.save(QStringLiteral("/nonexistent/folder/doc.xml"));
        QCOMPARE(saved.hasValue(), false);
        // The message has to name the path, so that a user can see which file was not written.
        QVERIFY(saved.error().text.contains(QStringLiteral("/nonexistent/folder/doc.xml")));
    }

    // Killing a process in the middle of its saves leaves the old or the new document,
    // never a torn one.
    void killDuringSaveLeavesWholeFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("store.xml");
        // All rounds use the same path. From the second on, the file left by the round before is
        // already there, so saves replace an existing file.
        for (int round = 0; round < 12; ++round) {
            QProcess p;
            // The arguments are the path and the number of records. The program saves two
            // documents in turn, alike except that each record has Version 0 in one and 1 in the
            // other.
            p.start(QCoreApplication::applicationDirPath() + "/xml_save_loop", {path, "20000"});
            QVERIFY(p.waitForStarted());
            // Waits up to 500 times 10 ms, five seconds, for the first save to appear; before that
            // there would be no file to load.
            for (int i = 0; i < 500 && !QFile::exists(path); ++i)
                QThread::msleep(10);
            // A random wait of 5 to 59 ms lets the kill fall at a different moment in each round.
            // SIGKILL cannot be caught, so the program gets no chance to finish or tidy up.
            QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
            ::kill(pid_t(p.processId()), SIGKILL);
            // The process must be gone before the file is read, or a last save could still replace
            // it.
            p.waitForFinished();
            Document doc;
            QVERIFY2(doc.load(path), qPrintable(doc.parseError().reason));
            const auto records = doc.documentElement().childElements();
            // A full count rules out a file that was cut short. Equal versions in the first and
            // last record, checked next, rule out one that starts with one document and ends with
            // the other.
            QCOMPARE(records.size(), size_t(20000));
            const QString version = records.front().attributeOr(u"Version");
            QCOMPARE(records.back().attributeOr(u"Version"), version);
        }
    }

    // Every character XML 1.0 cannot hold is refused by the document itself, so no caller
    // can write a store that a conforming parser rejects.
    void setAttributeRefusesWhatXmlCannotHold_data() {
        // The rows sit on the edges of what XML 1.0 allows: tab, LF and CR are the only characters
        // below U+0020, and U+FFFD is the last one before the forbidden U+FFFE and U+FFFF.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("storable");
        QTest::newRow("U+0001") << QStringLiteral("a\u0001b") << false;
        // Built from a QChar, because a NUL inside a plain C string literal would end the text
        // there.
        QTest::newRow("NUL") << QString(QChar(0)) + "cut" << false;
        QTest::newRow("U+001F") << QStringLiteral("\u001F") << false;
        QTest::newRow("U+FFFE") << QStringLiteral("\uFFFE") << false;
        QTest::newRow("U+FFFF") << QStringLiteral("x\uFFFF") << false;
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "x" << false;
        QTest::newRow("lone low surrogate") << "x" + QString(QChar(0xDC00)) << false;
        QTest::newRow("tab, LF, CR") << QStringLiteral("\t\n\r") << true;
        // These bytes are U+1F600, which a QString holds as two surrogates. Each half alone is
        // refused in the rows above; the pair is one valid character.
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80") << true;
        QTest::newRow("U+FFFD, U+FEFF") << QStringLiteral("\uFFFD\uFEFF") << true;
    }
    void setAttributeRefusesWhatXmlCannotHold() {
        QFETCH(QString, text);
        QFETCH(bool, storable);
        QCOMPARE(isXmlText(text), storable);
        // toXmlText must give storable text for any input and leave text alone that was storable
        // already. A caller can therefore pass its result to setAttribute without risking the
        // exception.
        QVERIFY(isXmlText(toXmlText(text)));
        QCOMPARE(toXmlText(text) == text, storable);
        Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root a=\"old\"/>")));
        Element root = doc.documentElement();
        if (storable) {
            root.setAttribute(u"a", text);
            QCOMPARE(root.attributeOr(u"a"), text);
        } else {
            // The text is refused before anything changes: the old value is still there after the
            // exception.
            QVERIFY_THROWS_EXCEPTION(com::ComError, root.setAttribute(u"a", text));
            QCOMPARE(root.attributeOr(u"a"), QStringLiteral("old"));
        }
        QTemporaryDir dir;
        QVERIFY(doc.save(dir.filePath("d.xml")));
        // Runs for both kinds of row, so a refused value must not have left the document in a
        // state that saves badly.
        QCOMPARE(strictXmlError(readAll(dir.filePath("d.xml"))), QString());
    }

    // A file is read by its byte-order mark or its declaration; a save is UTF-8 and says so.
    void encodingsAreReadAndSavedAsUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("value");
        // An a with two dots and a euro sign. Windows-1252 writes them as E4 80; ISO-8859-1 has no
        // euro sign, so its row uses the first letter alone.
        const QString umlaut = QString::fromUtf8("\xC3\xA4\xE2\x82\xAC");
        QTest::newRow("ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                                  "<root v=\"\xE4\"/>")
                                    << QString::fromUtf8("\xC3\xA4");
        QTest::newRow("windows-1252, single quotes")
            << QByteArray("<?xml version='1.0' encoding='windows-1252'?><root v=\"\xE4\x80\"/>")
            << umlaut;
        QTest::newRow("utf-8 in lower case")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><root v=\"") +
                   umlaut.toUtf8() + "\"/>"
            << umlaut;
        // The declaration names UTF-16 without a byte order, so only the mark in front tells the
        // two rows below apart.
        const QString utf16 =
            "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<root v=\"" + umlaut + "\"/>";
        QTest::newRow("UTF-16LE with BOM")
            << QByteArray(QStringEncoder(QStringConverter::Utf16LE,
                                         QStringConverter::Flag::WriteBom)(utf16))
            << umlaut;
        QTest::newRow("UTF-16BE with BOM")
            << QByteArray(QStringEncoder(QStringConverter::Utf16BE,
                                         QStringConverter::Flag::WriteBom)(utf16))
            << umlaut;
        // The file's mark is not text; U+FEFF inside a value is.
        QTest::newRow("UTF-8 BOM, BOM in a value")
            << QByteArray("\xEF\xBB\xBF<root v=\"\xEF\xBB\xBF\xEF\xBB\xBFx\"/>")
            << QStringLiteral("\uFEFF\uFEFFx");
    }
    void encodingsAreReadAndSavedAsUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("d.xml");
        QVERIFY(writeFile(path, bytes));
        // The same bytes go through both ways in, from memory and from a file, and must decode to
        // the same value.
        Document strict, store;
        QVERIFY2(strict.loadXml(bytes), qPrintable(strict.parseError().reason));
        QVERIFY2(store.load(path), qPrintable(store.parseError().reason));
        QCOMPARE(strict.documentElement().attributeOr(u"v"), value);
        QCOMPARE(store.documentElement().attributeOr(u"v"), value);
        QVERIFY(store.save(path));
        const QByteArray saved = readAll(path);
        QCOMPARE(strictXmlError(saved), QString());
        QVERIFY(!saved.startsWith("\xEF\xBB\xBF"));
        QVERIFY(QByteArrayView(saved).isValidUtf8());
        // A save may leave the encoding out, since XML without one is read as UTF-8. Keeping the
        // name from the loaded file, such as windows-1252, would make the next reader decode the
        // UTF-8 bytes wrongly.
        QVERIFY(!saved.contains("encoding") || saved.contains("encoding=\"UTF-8\""));
        Document back;
        QVERIFY(back.load(path));
        QCOMPARE(back.documentElement().attributeOr(u"v"), value);
    }

    // What a conforming parser refuses: outside text fails to parse; a store's own file
    // loads with each bad character replaced, and saves as well-formed XML.
    void badTextRefusedOrRepaired_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("repaired");
        const QString x = QStringLiteral("\uFFFD");
        const QString one = "<root v=\"" + x + "\"/>";
        // The literal is split before the b because b is a hex digit and would otherwise become
        // part of the escape \xFE. Two bad bytes give two replacement characters.
        QTest::newRow("invalid UTF-8") << QByteArray("<root v=\"a\xFF\xFE"
                                                     "b\"/>")
                                       << "<root v=\"a" + x + x + "b\"/>";
        QTest::newRow("cut UTF-8 sequence") << QByteArray("<root v=\"\xC3\"/>") << one;
        // F8 cannot begin a UTF-8 sequence, and the three bytes after it are then stray as well:
        // each of the four is replaced by itself.
        QTest::newRow("no UTF-8 lead byte") << QByteArray("<root v=\"\xF8\x90\x80\x80\"/>")
                                            << "<root v=\"" + x.repeated(4) + "\"/>";
        // The bytes would decode to U+D800, a surrogate, which UTF-8 must not encode. They count
        // as three bad bytes and not as one bad character.
        QTest::newRow("encoded surrogate")
            << QByteArray("<root v=\"\xED\xA0\x80\"/>") << "<root v=\"" + x.repeated(3) + "\"/>";
        QTest::newRow("raw U+0001")
            << QByteArray("<root v=\"a\x01\"/>") << "<root v=\"a" + x + "\"/>";
        // Here the bytes are valid UTF-8 for a character that XML forbids, so the three of them
        // give a single replacement.
        QTest::newRow("raw U+FFFF") << QByteArray("<root v=\"\xEF\xBF\xBF\"/>") << one;
        QTest::newRow("reference to U+0001")
            << QByteArray("<root v=\"a&#1;b\"/>") << "<root v=\"a" + x + "b\"/>";
        // The value goes on after the reference instead of ending there.
        QTest::newRow("reference to NUL")
            << QByteArray("<root v=\"a&#0;b\">t</root>") << "<root v=\"a" + x + "b\">t</root>";
        // This number is 2^32, which wraps to 0 in 32 bits; the reader has to notice the overflow
        // and not only check the final value.
        QTest::newRow("reference past the last code point")
            << QByteArray("<root v=\"&#4294967296;\"/>") << one;
        QTest::newRow("reference to U+FFFE in text")
            << QByteArray("<root>&#xFFFE;</root>") << "<root>" + x + "</root>";
        QTest::newRow("reference that wraps to 'A' in 32 bits")
            << QByteArray("<root>&#x100000041;</root>") << "<root>" + x + "</root>";
        QTest::newRow("reference to a surrogate") << QByteArray("<root v=\"&#xD800;\"/>") << one;
        QTest::newRow("Latin-1 control character")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root v=\"\x02\"/>")
            << one;
        // In Shift_JIS 82 opens a two-byte character, but the quotation mark after it cannot be
        // the second byte. Only the 82 may be replaced: swallowing the quote would leave the value
        // open.
        QTest::newRow("not Shift_JIS")
            << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><root v=\"\x82\"/>")
            << one;
    }
    // The same bytes are tried both ways: loadXml must refuse them and leave no element, while
    // load must succeed with exactly the repaired text.
    void badTextRefusedOrRepaired() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, repaired);
        Document strict;
        QVERIFY(!strict.loadXml(bytes));
        QCOMPARE(strict.parseError().errorCode, XML_E_NOT_WELL_FORMED);
        QVERIFY(!strict.parseError().reason.isEmpty());
        QVERIFY(strict.documentElement().isNull());

        QTemporaryDir dir;
        const QString path = dir.filePath("store.xml");
        QVERIFY(writeFile(path, bytes));
        Document store;
        QVERIFY2(store.load(path), qPrintable(store.parseError().reason));
        Element root = store.documentElement();
        QCOMPARE(root.xml(), repaired);
        // The repair has to last: the saved file passes the strict check that the bytes read at
        // the start would fail.
        QVERIFY(store.save(path));
        QCOMPARE(strictXmlError(readAll(path)), QString());
    }

    void textWithCharactersXmlCannotHoldIsRefused() {
        Document doc;
        // This overload takes characters instead of bytes. Skipping the decoding must not skip the
        // check for characters that XML cannot hold.
        QVERIFY(!doc.loadXml(QStringView(u"<root v=\"\u0001\"/>")));
        QCOMPARE(doc.parseError().errorCode, XML_E_NOT_WELL_FORMED);
        // Characters need no decoding: the declaration's encoding does not apply.
        QVERIFY(doc.loadXml(QString::fromUtf8(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root v=\"\xC3\xA4\"/>")));
        QCOMPARE(doc.documentElement().attributeOr(u"v"), QString::fromUtf8("\xC3\xA4"));
    }

    // Repair works on single characters, and without a known encoding there are none to work on.
    // So load fails here like loadXml, and the reason names the encoding.
    void unknownEncodingFailsToLoad() {
        const QByteArray bytes("<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><root/>");
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("d.xml"), bytes));
        Document strict, store;
        QVERIFY(!strict.loadXml(bytes));
        QVERIFY(!store.load(dir.filePath("d.xml")));
        QCOMPARE(strict.parseError().errorCode, XML_E_UNKNOWN_ENCODING);
        QCOMPARE(store.parseError().errorCode, XML_E_UNKNOWN_ENCODING);
        QVERIFY(store.parseError().reason.contains("x-no-such-code"));
    }

    // The plain form skips the conforming parser's second pass, so it must never take what
    // that parser refuses; what exports and archives hold must be of it.
    void plainFormIsWellFormed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("plain");
        // Both references name the same letter, since 1488 is 5D0 in hex, so the decimal and the
        // hexadecimal form are covered together.
        QTest::newRow("export")
            << QByteArray(
                   R"(<Object Cypher="GoN" NumericEquivalent="-3" Sent="0" Word="it's &quot;x&quot; &amp; &#1488;&#x5D0;" Note="a&#10;b"/>)")
            << true;
        // Covers what archives add to an export: a declaration, a CRLF, a default namespace,
        // indentation, single quotes and raw UTF-8 in a value.
        QTest::newRow("archive")
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root "
                   "xmlns=\"Schema.xml\">\n\t<FileDescription>d &gt; "
                   "e</FileDescription>\n\t<Object Word='\xd7\xa9' Note=\"&apos;\"/>\n</root>\n")
            << true;
        QTest::newRow("standalone")
            << QByteArray("<?xml version='1.0' standalone='yes' ?><a/>") << true;
        QTest::newRow("version 1.1") << QByteArray("<?xml version='1.1'?><a/>") << false;
        QTest::newRow("control character") << QByteArray("<a>\x01</a>") << false;
        QTest::newRow("reference to a control character") << QByteArray("<a b=\"&#1;\"/>") << false;
        QTest::newRow("reference to U+FFFE") << QByteArray("<a>&#xFFFE;</a>") << false;
        // Nine hex digits: beyond 32 bits the code wraps to 'A' in a lenient reader.
        QTest::newRow("reference beyond 32 bits") << QByteArray("<a>&#x100000041;</a>") << false;
        QTest::newRow("U+FFFF") << QByteArray("<a>\xEF\xBF\xBF</a>") << false;
        QTest::newRow("undeclared entity") << QByteArray("<a>&nbsp;</a>") << false;
        QTest::newRow("bare ampersand") << QByteArray("<a>a & b</a>") << false;
        QTest::newRow("less-than in a value") << QByteArray("<a b=\"<\"/>") << false;
        QTest::newRow("twice the same attribute") << QByteArray("<a b=\"1\" b=\"2\"/>") << false;
        QTest::newRow("attributes without a blank") << QByteArray("<a b=\"1\"c=\"2\"/>") << false;
        QTest::newRow("crossed tags") << QByteArray("<a><b></a></b>") << false;
        QTest::newRow("two roots") << QByteArray("<a/><b/>") << false;
        QTest::newRow("text after the root") << QByteArray("<a/>x") << false;
        QTest::newRow("end of CDATA in text") << QByteArray("<a>]]></a>") << false;
        QTest::newRow("unclosed") << QByteArray("<a><b/>") << false;
        QTest::newRow("declaration not first")
            << QByteArray(" <?xml version=\"1.0\"?><a/>") << false;
        QTest::newRow("bad version") << QByteArray("<?xml version=\"2.0\"?><a/>") << false;
        // False does not have to mean malformed. A comment, a DOCTYPE or a name beyond ASCII is
        // allowed in XML, but the plain form leaves it out.
        QTest::newRow("comment (other form)") << QByteArray("<a><!-- c --></a>") << false;
        QTest::newRow("DOCTYPE (other form)")
            << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>") << false;
        QTest::newRow("prefixed name (other form)") << QByteArray("<a:b x:y=\"1\"/>") << false;
        QTest::newRow("name beyond ASCII (other form)") << QByteArray("<\xd7\xa9/>") << false;
    }
    void plainFormIsWellFormed() {
        QFETCH(QByteArray, text);
        QFETCH(bool, plain);
        QCOMPARE(xml::isPlainWellFormed(text), plain);
        // The promise goes one way: whatever counts as plain must pass the conforming parser. A
        // well-formed text that is not plain breaks nothing, so the other rows are not tried
        // against the parser.
        if (plain) {
            QXmlStreamReader conforming(QString::fromUtf8(text));
            while (!conforming.atEnd())
                conforming.readNext();
            // The loop above also ends at the first error, so reaching its end proves nothing
            // until this check.
            QVERIFY2(!conforming.hasError(), qPrintable(conforming.errorString()));
        }
    }

    // Plain UTF-8 is parsed into the element; anything else leaves it as it was.
    void appendPlainDocument() {
        xml::Document doc;
        QVERIFY(doc.loadXml(QByteArray("<root><a/></root>")));
        xml::Element root = doc.documentElement();
        // The byte-order mark, the declaration and the line ends around the element are accepted
        // but not added: only b goes in, as the last child of root, and it is returned.
        const xml::Element added = root.appendPlainDocument(
            "\xEF\xBB\xBF<?xml version='1.0'?>\n<b x=\"&lt;1\"><c/>t</b>\n");
        QCOMPARE(added.name(), QStringLiteral("b"));
        QCOMPARE(added.attributeOr(u"x"), QStringLiteral("<1"));
        // Four texts that are not plain UTF-8 documents: one that declares another encoding, one
        // with a comment, one with two roots and one with an invalid byte. Each must give a null
        // element.
        for (const char* other : {"<?xml version='1.0' encoding='ISO-8859-1'?><d/>",
                                  "<d><!-- c --></d>", "<d/><e/>", "<d>\xff</d>"})
            QVERIFY2(root.appendPlainDocument(other).isNull(), other);
        // The two are a and b. A refused text whose first part had been added before the error was
        // found, such as d in the third one, would raise the count.
        QCOMPARE(root.childElements().size(), size_t(2));
    }
};

// Creates a QCoreApplication without a GUI, so the tests need no display; the kill test relies on
// it for applicationDirPath. The include below is needed because a class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXmlDocument)
#include "tst_xmldocument.moc"
