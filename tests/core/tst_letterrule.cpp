// Valuing with every letter counting, against the byte rule that stays the default.
#include "core/CypherType.h"
#include "core/Gematria.h"
#include "core/LetterFold.h"
#include "core/LetterRule.h"

#include <QRandomGenerator>
#include <QTest>
#include <map>

using namespace dv;

namespace {

// English ordinal letters with a few Hebrew, Greek and Gothic ones, as an imported file
// gives them: one Add per line.
com::ComPtr<CypherType> mixedCypher() {
    auto c = com::ComObject<ICypherType>::make<CypherType>();
    for (char l = 'A'; l <= 'Z'; ++l)
        c->Add(QString(QChar(l)), l - 'A' + 1);
    // The final mem has an entry of its own because Hebrew final forms do not fold to the plain
    // letter. The final sigma needs none, as it folds to σ. The last entry lies beyond the BMP and
    // takes two UTF-16 units.
    const std::pair<const char*, int> others[] = {
        {"א", 1}, {"ו", 6},  {"ל", 30}, {"מ", 40},  {"ם", 40},  {"ש", 300}, {"ת", 400},
        {"η", 8}, {"ι", 10}, {"ο", 70}, {"σ", 200}, {"υ", 400}, {"𐌰", 1000}};
    for (const auto& [letter, value] : others)
        c->Add(QString::fromUtf8(letter), value);
    return c;
}

// Values a text under the given rule, with the built-in cypher for "GoN" and the mixed one for any
// other name. A result that was never written shows as 12345.
std::int32_t valueUnder(const QString& cypher, const QString& text, LetterRule rule) {
    // The rule is shared by the whole process. Making a cypher reads it anew from its source, so
    // the value set here lasts only while no source is installed.
    setLetterRule(rule);
    std::int32_t v = 12345;
    if (cypher == QLatin1String("GoN"))
        com::ComObject<IGematria>::make<Gematria>()->GetCypherEquivalent(text, &v);
    else
        mixedCypher()->GetCypherEquivalent(text, &v);
    // Puts the default back, so that a later test does not value under the wrong rule.
    setLetterRule(LetterRule::Bytes);
    return v;
}

} // namespace

// Tests that change the shared rule set it back to Bytes themselves; the ones that value through a
// LetterTable pass the rule as an argument and leave the shared one alone.
class TestLetterRule : public QObject {
    Q_OBJECT
private slots:
    void bothRules_data() {
        QTest::addColumn<QString>("cypher");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("letters");
        auto row = [](const char* name, const char* cypher, const char* text, int bytes,
                      int letters) {
            QTest::newRow(name) << QString::fromLatin1(cypher) << QString::fromUtf8(text) << bytes
                                << letters;
        };
        row("ASCII under GoN", "GoN", "Hello, World!", 16, 16);
        row("ASCII under a stored cypher", "mixed", "Abc xyz", 81, 81);
        row("Hebrew under GoN", "GoN", "אבגדה", 0, 0);
        // c, a and f give 11 + 13 + 8 = 32. Under the letter rule é adds the 9 of e, while its
        // UTF-8 bytes count nothing under the byte rule.
        row("café under GoN", "GoN", "café", 32, 41);
        row("café, é counts as e", "mixed", "café", 10, 15);
        row("capital É", "mixed", "CAFÉ", 10, 15);
        // Here the e is a plain ASCII letter followed by a combining accent, so both rules count
        // it and the accent adds nothing.
        row("decomposed é", "mixed", "cafe\xcc\x81", 15, 15);
        row("Hebrew word", "mixed", "אמת", 0, 441);
        // 300 + 30 + 6 + 40, where the last letter is a final mem and uses its own entry.
        row("final form", "mixed", "שלום", 0, 376);
        row("points", "mixed", "אֱמֶת", 0, 441);
        // The first character is a single code point for shin with its dot. It folds to the plain
        // shin, so the sum equals that of the row for the final form.
        row("presentation form with a dot", "mixed", "\xef\xac\xaaלום", 0, 376);
        // 10 + 8 + 200 + 70 + 400 + 200 = 888: the marks fall away and the final sigma counts as
        // σ.
        row("Greek with breathing and accent", "mixed", "Ἰησοῦς", 0, 888);
        row("Greek capitals", "mixed", "ΙΗΣΟΥΣ", 0, 888);
        row("final sigma as sigma", "mixed", "ςσΣ", 0, 600);
        // The A gives 1, the Hebrew word 441 and the two Greek letters 10 + 8. The byte rule sees
        // the A alone.
        row("mixed scripts", "mixed", "A אמת, Ἰη!", 1, 460);
        row("letters outside the cypher", "mixed", "קЖж", 0, 0);
        row("digits and marks", "mixed", "١٢٣ \xcc\x81 ½", 0, 0);
        row("letter beyond the BMP", "mixed", "𐌰a", 1, 1001);
        // Added without the helper, because a lone surrogate cannot come out of fromUtf8.
        QTest::newRow("lone surrogates")
            << "mixed" << QString(QChar(0xD800)) + "a" + QChar(0xDC00) << 1 << 1;
    }
    void bothRules() {
        QFETCH(QString, cypher);
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(int, letters);
        QCOMPARE(valueUnder(cypher, text, LetterRule::Bytes), bytes);
        QCOMPARE(valueUnder(cypher, text, LetterRule::Letters), letters);
    }

    // How a cypher's own entries are read when every letter counts.
    void entries_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("beyondAscii");
        QTest::newRow("capital entry, small text") << QStringList{"Α"} << "α" << 5 << true;
        QTest::newRow("pointed entry") << QStringList{"\uFB31"} << "ב" << 5 << true;
        // The entry sets the first letter to 5 and ignores the second, which therefore adds
        // nothing to the text.
        QTest::newRow("only the first letter") << QStringList{"אב"} << "אב" << 5 << true;
        // Both entries fold to σ, so the second replaces the 5 of the first with 6.
        QTest::newRow("later entry wins") << QStringList{"σ", "ς"} << "σ" << 6 << true;
        // An entry folding to an ASCII letter would change ASCII values: it sets nothing.
        QTest::newRow("é does not set e") << QStringList{"e", "é"} << "eé" << 10 << false;
        QTest::newRow("a mark is no letter") << QStringList{"\u05B0"} << "\u05B0" << 0 << false;
        QTest::newRow("a digit is no letter") << QStringList{"٣"} << "٣" << 0 << false;
    }
    void entries() {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, beyondAscii);
        auto c = com::ComObject<ICypherType>::make<CypherType>();
        // Entries get 5, 6 and so on in order, so the value shows which entry took effect. For "e"
        // and "é" the e stays at 5 and the text gives 5 + 5 = 10; had é set it, the sum would be
        // 12.
        for (qsizetype i = 0; i < entries.size(); ++i)
            c->Add(entries[i], int(i) + 5);
        setLetterRule(LetterRule::Letters);
        std::int32_t v = 0;
        c->GetCypherEquivalent(text, &v);
        // The default is restored before the checks, because a failing QCOMPARE leaves the test at
        // once.
        setLetterRule(LetterRule::Bytes);
        QCOMPARE(v, value);
        QCOMPARE(c->table().hasLettersBeyondAscii(), beyondAscii);
    }

    // Every ASCII text keeps its value, short or long enough for the vector path, under
    // any cypher, whatever letters beyond ASCII it holds.
    void asciiTextsKeepTheirValues() {
        QRandomGenerator rng(24);
        for (int round = 0; round < 20; ++round) {
            LetterTable table;
            for (int i = 0; i < 30; ++i) {
                // About half the entries are ASCII and the others lie from 0xA0 to 0x1FFF.
                // Accented Latin letters among these fold to ASCII letters and must not change
                // their values.
                const char16_t c =
                    char16_t(rng.bounded(2) ? rng.bounded(0x20, 0x80) : rng.bounded(0xA0, 0x2000));
                addLetter(table, QString(QChar(c)), std::int32_t(rng.generate()));
            }
            for (int len : {0, 5, 255, 256, 1000}) {
                QString text;
                for (int i = 0; i < len; ++i)
                    text += QChar(char16_t(rng.bounded(0x80)));
                QCOMPARE(table.value(text, LetterRule::Letters),
                         table.value(text, LetterRule::Bytes));
            }
        }
        // A long text with one letter beyond ASCII leaves the ASCII shortcut.
        auto c = mixedCypher();
        // 300 times a at 1 plus one alef at 1 gives 301; a shortcut that treated the text as pure
        // ASCII would miss the alef.
        const QString text = QString(300, QLatin1Char('a')) + QString::fromUtf8("א");
        QCOMPARE(c->table().value(text, LetterRule::Letters), 301);
    }

    // The paths for words, long texts and the pages made on the way agree with valuing
    // character by character, for texts of every kind and length.
    void fastPathsMatchCharacterByCharacter() {
        QRandomGenerator rng(2024);
        // Besides plain letters the pool has final forms, marks, a syllable that folds to two
        // letters, and characters folding to ASCII. The two surrogates mostly stand alone but can
        // also meet and form a pair.
        const char16_t pool[] = {u'a',
                                 u'Q',
                                 u' ',
                                 u'!',
                                 u'\u05D0',
                                 u'\u05DD',
                                 u'\u05B0',
                                 u'\u03C2',
                                 u'\u1F38',
                                 u'\u0301',
                                 u'\uAC00',
                                 u'\uFB31',
                                 u'\u00E9',
                                 char16_t(0xD800),
                                 char16_t(0xDC00),
                                 u'\u4E00'};
        LetterTable table;
        // These two maps are a simple second copy of the table, from which the reference sum is
        // worked out.
        std::map<char32_t, std::uint32_t> wide;
        std::array<std::uint32_t, 128> ascii{};
        // Enters a letter with a random value in the table and in the reference maps, following
        // the same rules: an ASCII letter sets both cases, and another character sets its first
        // folded letter unless that is ASCII.
        auto add = [&](const QString& letter) {
            const auto v = std::int32_t(rng.generate());
            addLetter(table, letter, v);
            const char32_t c = letter.toUcs4().front();
            if (c < 0x80 && QChar::isLetter(c))
                ascii[QChar::toLower(c)] = ascii[QChar::toUpper(c)] = std::uint32_t(v);
            else if (const char32_t l = firstFoldedLetter(c); l >= 0x80)
                wide[l] = std::uint32_t(v);
        };
        // The two Hangul parts are entered singly, so that the syllable in the pool is worth the
        // sum of both.
        for (const char* l : {"a", "Q", "א", "ם", "σ", "ι", "ᄀ", "ᅡ", "ב", "一", "𐌰"})
            add(QString::fromUtf8(l));
        auto reference = [&](const QString& text) {
            // Added up unsigned, because random 32-bit values overflow and a signed overflow would
            // be undefined. The result wraps as the table's own sum does.
            std::uint32_t sum = 0;
            for (const char32_t c : text.toUcs4()) {
                char32_t letters[8];
                const int n = dv::foldedLetters(c, letters, 8);
                // A letter without an entry is created in the map as 0, so it adds nothing.
                for (int k = 0; k < n; ++k)
                    sum += letters[k] < 0x80 ? ascii[letters[k]] : wide[letters[k]];
            }
            return std::int32_t(sum);
        };
        // The lengths lie around 64 and 1024 to catch errors at such limits. A text can be longer
        // than len, since the letter beyond the BMP takes two units.
        for (int len : {1, 7, 63, 64, 65, 1023, 1024, 1025, 5000}) {
            QString text;
            for (int i = 0; i < len; ++i) {
                if (rng.bounded(50) == 0)
                    text += QString::fromUtf8("𐌰");
                else
                    text += QChar(pool[rng.bounded(int(std::size(pool)))]);
            }
            QCOMPARE(table.value(text, LetterRule::Letters), reference(text));
        }
        // Pages made while valuing follow a later change of the table.
        const QString text(2000, QChar(u'\u05D0'));
        // Valuing once before the change matters: otherwise there would be no pages yet that could
        // go stale.
        const std::int32_t before = table.value(text, LetterRule::Letters);
        // Gives alef a new random value. The seed is fixed, so the comparison with the earlier sum
        // comes out the same in every run.
        add(QStringLiteral("א"));
        QCOMPARE(table.value(text, LetterRule::Letters), reference(text));
        QVERIFY(table.value(text, LetterRule::Letters) != before);
    }

    void foldedLetters_data() {
        QTest::addColumn<uint>("character");
        QTest::addColumn<QList<uint>>("letters");
        QTest::newRow("ASCII capital") << uint('Q') << QList<uint>{'q'};
        QTest::newRow("final sigma") << 0x3C2u << QList<uint>{0x3C3};
        QTest::newRow("Greek with breathing") << 0x1F38u << QList<uint>{0x3B9};
        // Unlike the final sigma, a Hebrew final form keeps its own code, so a cypher can give it
        // a value of its own.
        QTest::newRow("Hebrew final kaf stays") << 0x5DAu << QList<uint>{0x5DA};
        QTest::newRow("Kelvin sign") << 0x212Au << QList<uint>{'k'};
        QTest::newRow("Hangul syllable") << 0xAC00u << QList<uint>{0x1100, 0x1161};
        QTest::newRow("combining mark") << 0x301u << QList<uint>{};
        QTest::newRow("digit") << uint('7') << QList<uint>{};
    }
    void foldedLetters() {
        QFETCH(uint, character);
        QFETCH(QList<uint>, letters);
        char32_t out[8];
        // The dv:: is needed, because inside the class the plain name means the test slot. The
        // result is the number of letters written to out.
        const int n = dv::foldedLetters(character, out, 8);
        QCOMPARE(QList<uint>(out, out + n), letters);
        // The lookup for one UTF-16 unit has room for a single answer: 0 for no letter, the letter
        // itself, or kSeveralLetters, as for the syllable that folds to 0x1100 and 0x1161.
        if (character < 0x10000)
            QCOMPARE(foldedLetterOf(char16_t(character)), letters.isEmpty()     ? 0u
                                                          : letters.size() == 1 ? letters.front()
                                                                                : kSeveralLetters);
    }

    // The rule is read from its source where cyphers are loaded: a new built-in cypher.
    void ruleFollowsItsSource() {
        // Being static, it can be read by the lambda without a capture and changed later in the
        // test.
        static LetterRule stored = LetterRule::Letters;
        setLetterRuleSource([] { return stored; });
        // Making the cypher reads the source, without a call to refreshLetterRule, so é already
        // counts as e, which is 9.
        auto g = com::ComObject<IGematria>::make<Gematria>();
        std::int32_t v = 0;
        g->GetCypherEquivalent(QString::fromUtf8("é"), &v);
        QCOMPARE(v, 9);
        stored = LetterRule::Bytes;
        // The source is read again and the existing cypher follows, so é drops from 9 to 0 without
        // a new object.
        refreshLetterRule();
        g->GetCypherEquivalent(QString::fromUtf8("é"), &v);
        QCOMPARE(v, 0);
        // Without a source, a refresh must leave the rule that was set by hand.
        setLetterRuleSource(nullptr);
        setLetterRule(LetterRule::Letters);
        refreshLetterRule();
        QCOMPARE(letterRule(), LetterRule::Letters);
        setLetterRule(LetterRule::Bytes);
    }
};

QTEST_GUILESS_MAIN(TestLetterRule)
#include "tst_letterrule.moc"
