/*
 * Checks the text form of a cypher, where a line gives a letter, a comma and a number. The rows
 * hand bytes straight to the parser and compare the letter and value pairs, odd and broken input
 * included, since parsing has no error result of its own. The later tests go through temporary
 * files, where reading can also fail with a code, for a file that does not open or is too large.
 * Export is compared byte for byte, because a written file must read back to the same lines. The
 * tests share no state and can run in any order.
 */
#include "core/CypherText.h"
#include "core/NumberRule.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace dv;

using Lines = std::vector<CypherLine>;
// Lets a vector of lines be a test column and be fetched by QFETCH. It has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Lines)

namespace {
// A file that cannot be opened gives a text that no expected content equals, so it is not mistaken
// for an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

class TestCypherText : public QObject {
    Q_OBJECT
private slots:
    void numberRule_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << QByteArray("13") << 13;
        QTest::newRow("negative") << QByteArray("-12") << -12;
        QTest::newRow("plus and zeros, trailing text") << QByteArray("+0012abc") << 12;
        QTest::newRow("leading white space") << QByteArray(" \t\n\v\f\r42") << 42;
        QTest::newRow("no digits") << QByteArray("x") << 0;
        QTest::newRow("sign only") << QByteArray("-") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        // White space is skipped before the sign but not after it, so the number ends before its
        // first digit and is 0.
        QTest::newRow("blank between sign and digits") << QByteArray("- 5") << 0;
        QTest::newRow("2^32 + 1 wraps to 1") << QByteArray("4294967297") << 1;
        // 2147483648 is 2^31, whose 32-bit pattern read as a signed int is the lowest value. The
        // next row reaches the same pattern from the negative side.
        QTest::newRow("2^31 wraps negative") << QByteArray("2147483648") << int(0x80000000u);
        QTest::newRow("min") << QByteArray("-2147483648") << int(0x80000000u);
        QTest::newRow("stops at second number") << QByteArray("4,5") << 4;
    }
    void numberRule() {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        // Bytes and UTF-16 text go in through separate overloads, which must agree on the value.
        QCOMPARE(parseNumber(QByteArrayView(text)), value);
        QCOMPARE(parseNumber(QStringView(QString::fromLatin1(text))), value);
    }

    void parse_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("A,13") << QByteArray("A,13\n") << Lines{{"A", 13}};
        QTest::newRow("z,-12") << QByteArray("z,-12\n") << Lines{{"z", -12}};
        QTest::newRow("leading commas") << QByteArray(",,B,7\n") << Lines{{"B", 7}};
        // The blank before the comma stays in the letter, while the one before 13 is skipped as
        // leading white space of the number.
        QTest::newRow("blank kept in letter") << QByteArray("A , 13\n") << Lines{{"A ", 13}};
        QTest::newRow("several characters") << QByteArray("Alef,1\n") << Lines{{"Alef", 1}};
        QTest::newRow("second comma ignored") << QByteArray("C,4,5\n") << Lines{{"C", 4}};
        QTest::newRow("no digits") << QByteArray("D,x\n") << Lines{{"D", 0}};
        QTest::newRow("sign and trailing") << QByteArray("E,+0012abc\n") << Lines{{"E", 12}};
        QTest::newRow("leading blank is the letter") << QByteArray(" F,3\n") << Lines{{" F", 3}};
        // At the very start it marks the file as UTF-8; on any later line it is the letter.
        QTest::newRow("byte-order mark of the file") << QByteArray("\xEF\xBB\xBF"
                                                                   "A,1\n\xEF\xBB\xBF"
                                                                   "B,2\n")
                                                     << Lines{{"A", 1},
                                                              {"\xEF\xBB\xBF"
                                                               "B",
                                                               2}};
        // One mark is taken off the start and the second stays as the first three bytes of the
        // letter. The literal is broken before A because A is a hex digit and would be read as
        // part of the \xBF escape.
        QTest::newRow("two byte-order marks at the start") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                         "A,1\n")
                                                           << Lines{{"\xEF\xBB\xBF"
                                                                     "A",
                                                                     1}};
        QTest::newRow("CR LF") << QByteArray("A,1\r\nb,-2\r\n") << Lines{{"A", 1}, {"b", -2}};
        // Exported files have this form on disk. Neither CR may end up in a letter or make a line
        // of its own.
        QTest::newRow("CR CR LF") << QByteArray("A,1\r\r\nb,-2\r\r\n")
                                  << Lines{{"A", 1}, {"b", -2}};
        QTest::newRow("no final line end") << QByteArray("A,1\nB,2") << Lines{{"A", 1}, {"B", 2}};
        // Parsing merges nothing: both cases come out in file order, and which value counts is
        // settled when the lines are added to a cypher.
        QTest::newRow("letter twice kept twice")
            << QByteArray("A,1\na,2\n") << Lines{{"A", 1}, {"a", 2}};
        QTest::newRow("empty file") << QByteArray() << Lines{};
        // A line of commas alone has no letter left once leading commas are skipped, so it gives
        // no entry, like an empty line.
        QTest::newRow("blank lines skipped") << QByteArray("\n\r\n,,,\nA,1\n\n") << Lines{{"A", 1}};
        QTest::newRow("no comma gives 0") << QByteArray("Q\n") << Lines{{"Q", 0}};
        QTest::newRow("comma then line end gives 0")
            << QByteArray("A,\r\nB,2\n") << Lines{{"A", 0}, {"B", 2}};
        QTest::newRow("value wraps") << QByteArray("A,4294967297\n") << Lines{{"A", 1}};
        // The size 10 is passed because QByteArray would otherwise stop at the NUL. The 9 behind
        // it is dropped, so the value is 1 and not 19, and reading goes on with the next line.
        QTest::newRow("NUL ends the piece") << QByteArray("A,1\0"
                                                          "9\nB,2\n",
                                                          10)
                                            << Lines{{"A", 1}, {"B", 2}};
    }
    void parse() {
        QFETCH(QByteArray, content);
        QFETCH(Lines, lines);
        QCOMPARE(parseCypherText(content), lines);
    }

    void longLinesSplitEvery259() {
        // A 300-character line reads as the first 259 characters and the rest.
        const QByteArray line = "A," + QByteArray(298, '7');
        // The first piece holds "A," and 257 sevens. The other 298 - 257 = 41 sevens have no
        // comma, so they become a letter with the value 0.
        const Lines lines = parseCypherText(line + "\n");
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].letter, QByteArray("A"));
        QCOMPARE(lines[1].letter, QByteArray(41, '7'));
        QCOMPARE(lines[1].value, 0);

        // 100000 is 386 * 259 + 26, so 387 pieces are expected; the + 258 rounds the division up.
        const Lines huge = parseCypherText(QByteArray(100000, 'x'));
        QCOMPARE(huge.size(), size_t((100000 + 258) / 259));
        QCOMPARE(huge.front().letter.size(), kCypherPieceLength);
    }

    // The bytes differ from run to run, so the checks are rules that hold for any input: a letter
    // is no longer than a piece and holds no NUL.
    void binaryNeverCrashes() {
        QByteArray noise(1 << 16, '\0');
        auto* rng = QRandomGenerator::global();
        for (auto& c : noise)
            c = char(rng->bounded(256));
        const Lines lines = parseCypherText(noise);
        for (const auto& l : lines) {
            QVERIFY(l.letter.size() <= kCypherPieceLength);
            QVERIFY(!l.letter.contains('\0'));
        }
    }

    void exportForm() {
        QByteArray text = cypherExportLine("A", "1") + cypherExportLine("b", "-2");
        QCOMPARE(text, QByteArray("A,1\r\nb,-2\r\n"));
        // The line end is already CR LF; text mode puts another CR before the LF, which gives CR
        // CR LF.
        QCOMPARE(toTextModeBytes(text), QByteArray("A,1\r\r\nb,-2\r\r\n"));
    }

    void fileRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("cypher.txt");
        const QString text =
            QString::fromUtf8(cypherExportLine("A", "1") + cypherExportLine("b", "-2"));
        QVERIFY(writeCypherExportFile(path, text));
        QCOMPARE(readAll(path), QByteArray("A,1\r\r\nb,-2\r\r\n"));
        const auto back = readCypherFile(path);
        QVERIFY(back);
        QCOMPARE(*back, (Lines{{"A", 1}, {"b", -2}}));
    }

    void fileErrors() {
        QTemporaryDir dir;
        QCOMPARE(readCypherFile(dir.filePath("missing.txt")).error().code, CYPHER_E_CANNOT_OPEN);
        // Missing folders are not created, so writing reports failure.
        QVERIFY(!writeCypherExportFile(dir.filePath("no/such/folder/x.txt"), "A,1\r\n"));
        QFile empty(dir.filePath("empty.txt"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // An empty file is read successfully as a cypher without lines, unlike a missing one,
        // which is an error.
        const auto none = readCypherFile(empty.fileName());
        QVERIFY(none);
        QVERIFY(none->empty());
    }

    // A file far larger than any cypher is refused whole.
    void fileLimits_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("tooLarge");
        // 65536 lines of 4 bytes are 262144 bytes, far below 1 MiB, so this row and the next test
        // the line limit alone.
        QTest::newRow("65536 lines") << QByteArray("A,1\n").repeated(65536) << false;
        QTest::newRow("65537 lines") << QByteArray("A,1\n").repeated(65537) << true;
        // One long line: its 259-character pieces are far fewer than the line limit.
        QTest::newRow("1 MiB") << QByteArray(1 << 20, '7') << false;
        QTest::newRow("1 MiB and a byte") << QByteArray((1 << 20) + 1, '7') << true;
    }
    void fileLimits() {
        QFETCH(QByteArray, content);
        QFETCH(bool, tooLarge);
        QTemporaryDir dir;
        const QString path = dir.filePath("c.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        // Closing writes out what is still buffered, so that the read below sees the whole
        // content.
        file.close();
        const auto read = readCypherFile(path);
        QCOMPARE(read ? com::S_OK : read.error().code, tooLarge ? CYPHER_E_TOO_LARGE : com::S_OK);
        // A refused file hands over no lines, and an accepted one must hand over some, so an empty
        // success would fail here too.
        QCOMPARE(!read || read->empty(), tooLarge);
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCypherText)
#include "tst_cyphertext.moc"
