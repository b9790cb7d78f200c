/*
 * Checks the cypher files in data/cyphers in two ways. One test reads the raw bytes of each file
 * and compares its letters with the alphabet expected for it; the other imports the file into a
 * fresh cypher database and values a word with the cypher that comes back. Both are table-driven:
 * QTest runs the test once for each row of its _data method. The letter rule is state outside the
 * cypher objects, so the valuing test switches it and then sets it back to the byte rule.
 */
#include "core/CypherText.h"
#include "core/CypherType.h"
#include "core/LetterRule.h"
#include "cypherdb/CypherDatabase.h"
#include "platform/ui/HeadlessUi.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace dv;

namespace {

// Without DV_SOURCE_DIR this is just /data/cyphers, so the variable must hold the source root when
// the tests run.
QString shippedFolder() {
    return qEnvironmentVariable("DV_SOURCE_DIR") + QStringLiteral("/data/cyphers");
}

} // namespace

// The ready-made cyphers: each imports cleanly and gives the values researchers know.
class TestShippedCyphers : public QObject {
    Q_OBJECT
private slots:
    void everyFileHoldsItsAlphabetOnce_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("letters");
        const QString latin = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        // 22 letters followed by the five final forms, 27 in all, so a Hebrew file needs a line
        // for each final too.
        const QString hebrew = QStringLiteral("אבגדהוזחטיכלמנסעפצקרשתךםןףץ");
        const QString greek = QStringLiteral("αβγδεζηθικλμνξοπρστυφχψω");
        const QStringList latinFiles = {
            "English Ordinal", "Full Reduction",   "Reverse Ordinal", "Reverse Full Reduction",
            "Sumerian",        "Reverse Sumerian", "Satanic",         "Reverse Satanic"};
        for (const QString& f : latinFiles)
            QTest::newRow(qPrintable(f)) << f << latin;
        for (const char* f :
             {"Hebrew Standard", "Hebrew Gadol", "Hebrew Ordinal", "Hebrew Reduced"})
            QTest::newRow(f) << QString::fromLatin1(f) << hebrew;
        // The 24 letters plus five archaic ones, so 29 lines. Final sigma is in neither Greek
        // list.
        QTest::newRow("Greek Isopsephy") << "Greek Isopsephy" << greek + QStringLiteral("ϛϝϟϙϡ");
        QTest::newRow("Greek Ordinal") << "Greek Ordinal" << greek;
        // Every file in the folder is one of these.
        QStringList files = QDir(shippedFolder()).entryList({QStringLiteral("*.txt")}, QDir::Files);
        // Eight Latin, four Hebrew and two Greek files make 14. A file added to the folder needs a
        // row above and a new count here.
        QCOMPARE(files.size(), latinFiles.size() + 6);
    }
    void everyFileHoldsItsAlphabetOnce() {
        QFETCH(QString, file);
        QFETCH(QString, letters);
        QFile in(QDir(shippedFolder()).filePath(file + ".txt"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QVERIFY(bytes.endsWith("\r\n"));
        // Only the last '\n' is cut, so the split leaves no empty element at the end and the last
        // line keeps its '\r' like the others: "A,1\r\nB,2\r\n" becomes "A,1\r" and "B,2\r".
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        QCOMPARE(lines.size(), letters.size());
        QSet<QString> seen;
        for (const QByteArray& line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            const QString letter = QString::fromUtf8(line.left(line.indexOf(',')));
            QCOMPARE(letter.size(), 1);
            QVERIFY2(letters.contains(letter), line.constData());
            seen.insert(letter);
        }
        // With as many lines as letters and one known letter on each line, a full set means that
        // each letter occurs exactly once; a duplicate would leave seen smaller than letters.
        QCOMPARE(seen.size(), letters.size());
    }

    void knownWordsGiveKnownValues_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("value");
        // 7 + 5 + 13 + 1 + 20 + 18 + 9 + 1 = 74. The same word runs through all eight Latin
        // cyphers, so their sums can be checked against each other.
        QTest::newRow("ordinal") << "English Ordinal"
                                 << "gematria" << 74;
        QTest::newRow("full reduction") << "Full Reduction"
                                        << "gematria" << 38;
        // Each letter counts 27 minus its ordinal: 8 * 27 - 74 = 142.
        QTest::newRow("reverse ordinal") << "Reverse Ordinal"
                                         << "gematria" << 142;
        QTest::newRow("reverse reduction") << "Reverse Full Reduction"
                                           << "gematria" << 52;
        // Six times the ordinal value: 6 * 74 = 444, and 6 * 142 = 852 for the reverse.
        QTest::newRow("sumerian") << "Sumerian"
                                  << "gematria" << 444;
        QTest::newRow("reverse sumerian") << "Reverse Sumerian"
                                          << "gematria" << 852;
        // The ordinal value plus 35 for each letter: 74 + 8 * 35 = 354, and 142 + 280 = 422 for
        // the reverse.
        QTest::newRow("satanic") << "Satanic"
                                 << "gematria" << 354;
        QTest::newRow("reverse satanic") << "Reverse Satanic"
                                         << "gematria" << 422;
        // 26 + 26 + 1 + 1; the blank adds nothing.
        QTest::newRow("both cases") << "English Ordinal"
                                    << "Zz Aa" << 54;
        // S is the 19th letter: 1 + 9 = 10, which reduces again to 1.
        QTest::newRow("reduction of S") << "Full Reduction"
                                        << "S" << 1;
        QTest::newRow("reverse reduction of I") << "Reverse Full Reduction"
                                                << "i" << 9;
        // Letters beyond A-Z, which count only when every letter counts.
        QTest::newRow("standard: truth") << "Hebrew Standard"
                                         << "אמת" << 441;
        // 300 + 30 + 6 + 40: the final mem counts 40 like the plain one. Under Gadol the same word
        // gives 936, as final mem is 600 there.
        QTest::newRow("standard: final mem as mem") << "Hebrew Standard"
                                                    << "שלום" << 376;
        // 2 + 200 + 1 + 300 + 10 + 400; the points add nothing.
        QTest::newRow("standard: with points") << "Hebrew Standard"
                                               << "בְּרֵאשִׁית" << 913;
        QTest::newRow("standard: every final") << "Hebrew Standard"
                                               << "ךםןףץ" << 280;
        QTest::newRow("gadol: finals from 500") << "Hebrew Gadol"
                                                << "ךםןףץ" << 3500;
        QTest::newRow("gadol: peace") << "Hebrew Gadol"
                                      << "שלום" << 936;
        QTest::newRow("ordinal: truth") << "Hebrew Ordinal"
                                        << "אמת" << 36;
        QTest::newRow("ordinal: peace") << "Hebrew Ordinal"
                                        << "שלום" << 52;
        QTest::newRow("reduced: truth") << "Hebrew Reduced"
                                        << "אמת" << 9;
        QTest::newRow("reduced: peace") << "Hebrew Reduced"
                                        << "שלום" << 16;
        // 10 + 8 + 200 + 70 + 400 + 200. The accented letters count as their plain forms, and the
        // final sigma counts 200 although the file has no line for it.
        QTest::newRow("isopsephy: accents and breathing") << "Greek Isopsephy"
                                                          << "Ἰησοῦς" << 888;
        QTest::newRow("isopsephy: capitals") << "Greek Isopsephy"
                                             << "ΙΗΣΟΥΣ" << 888;
        // 6 + 90 + 90 + 900. The capital koppa counts like a small one, though the file lists
        // small letters only.
        QTest::newRow("isopsephy: archaic letters") << "Greek Isopsephy"
                                                    << "ϛ Ϟ ϙ ϡ" << 1086;
        QTest::newRow("isopsephy: love") << "Greek Isopsephy"
                                         << "ἀγάπη" << 93;
        QTest::newRow("greek ordinal") << "Greek Ordinal"
                                       << "Ἰησοῦς" << 87;
        QTest::newRow("greek ordinal: first and last") << "Greek Ordinal"
                                                       << "Αω" << 25;
    }
    // Imported through the cypher database as the cypher page does, then used by name,
    // with every letter counting and with the byte rule (where only A-Z count).
    void knownWordsGiveKnownValues() {
        QFETCH(QString, file);
        QFETCH(QString, word);
        QFETCH(int, value);
        // A new folder for each row keeps the database to the one cypher added below, which the
        // size check and front() depend on.
        QTemporaryDir dir;
        ui::ScopedHeadlessUi ui;
        auto db = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        QCOMPARE(db->OpenCypherDatabase(dir.path()), com::S_OK);
        QCOMPARE(db->AddCypher(QDir(shippedFolder()).filePath(file + ".txt"), file), com::S_OK);
        QVERIFY(ui->messages.empty());

        com::Variant cyphers;
        QCOMPARE(db->GetCyphers(&cyphers), com::S_OK);
        QCOMPARE(cyphers.toDispatchArray().size(), size_t(1));
        const auto cypher = cyphers.toDispatchArray().front().as<ICypherType>();
        QVERIFY(cypher);
        // Decides what the byte rule should give: the full value for an ASCII word, 0 for a Hebrew
        // or Greek one.
        const bool ascii =
            std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 0x80; });
        std::int32_t got = 0;
        setLetterRule(LetterRule::Letters);
        QCOMPARE(cypher->GetCypherEquivalent(word, &got), com::S_OK);
        // The rule goes back before the value is compared, because a failed QCOMPARE returns at
        // once and a wrong value would otherwise leave Letters set for the rows that follow.
        setLetterRule(LetterRule::Bytes);
        QCOMPARE(got, value);
        QCOMPARE(cypher->GetCypherEquivalent(word, &got), com::S_OK);
        QCOMPARE(got, ascii ? value : 0);
    }
};

QTEST_GUILESS_MAIN(TestShippedCyphers)
#include "tst_shippedcyphers.moc"
