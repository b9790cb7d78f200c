/*
 * Checks how texts are valued by the built-in cypher, by cyphers filled letter by letter and by
 * the letter tables themselves. The first tests go through the interfaces and compare with known
 * sums. The later ones value the same text in two ways and compare the results, so their random
 * tables and texts need no expected numbers; fixed seeds make a failure repeat. The default byte
 * rule is left in place throughout, so characters beyond ASCII count 0 here.
 */
#include "core/CypherType.h"
#include "core/Gematria.h"

#include <QRandomGenerator>
#include <QTest>

using namespace dv;

namespace {
// A failing call and one that leaves the result unwritten both show as 12345, which no row
// expects.
std::int32_t builtIn(const QString& text) {
    auto g = com::ComObject<IGematria>::make<Gematria>();
    std::int32_t v = 12345;
    if (g->GetCypherEquivalent(text, &v) != com::S_OK)
        return 12345;
    return v;
}
// The return code is not looked at, but a result that was never written still shows as 12345.
std::int32_t valued(ICypherType& c, const QString& text) {
    std::int32_t v = 12345;
    c.GetCypherEquivalent(text, &v);
    return v;
}
} // namespace

class TestGematria : public QObject {
    Q_OBJECT
private slots:
    void builtInValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // The rows fit a table that runs from 13 for A down by one a letter to -12 for Z, with N
        // at 0. ABC is 13 + 12 + 11 = 36.
        QTest::newRow("ABC") << "ABC" << 36;
        QTest::newRow("abc") << "abc" << 36;
        QTest::newRow("Hello") << "Hello" << 18;
        // Hello gives 6 + 9 + 2 + 2 - 1 = 18 and World gives -9 - 1 - 4 + 2 + 10 = -2, together
        // 16.
        QTest::newRow("punctuation skipped") << "Hello, World!" << 16;
        QTest::newRow("digits skipped") << "A-1 b" << 25;
        QTest::newRow("Zz") << "Zz" << -24;
        QTest::newRow("AZ") << "AZ" << 1;
        QTest::newRow("sentence") << "The quick brown fox" << 13;
        QTest::newRow("N is zero") << "N" << 0;
        QTest::newRow("only N and n") << "NnNn" << 0;
        // The values 12 to 1 cancel against -1 to -12, which leaves the 13 of A.
        QTest::newRow("alphabet") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ" << 13;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("null") << QString() << 0;
        QTest::newRow("digits and blanks") << "123 456\t!?" << 0;
        QTest::newRow("control characters") << "\x01\x02\x7f" << 0;
        // The length 3 keeps the NUL and the B in the string. Valuing must not stop at the NUL, so
        // the sum is 13 + 12.
        QTest::newRow("embedded NUL") << QString::fromLatin1("A\0B", 3) << 25;
        QTest::newRow("non-ASCII letters") << QString::fromUtf8("äöü ßÆ łЖжשלום") << 0;
        QTest::newRow("accents around ASCII") << QString::fromUtf8("éAé") << 13;
        // An unpaired surrogate counts nothing and must not swallow the A after it.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "A" << 13;
    }
    void builtInValues() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(builtIn(text), value);
    }

    void caseNeverMatters_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("pangram") << "The Quick Brown Fox Jumps Over The Lazy Dog";
        QTest::newRow("mixed") << "gEmAtRiA";
    }
    void caseNeverMatters() {
        QFETCH(QString, text);
        QCOMPARE(builtIn(text.toUpper()), builtIn(text.toLower()));
        auto c = com::ComObject<ICypherType>::make<CypherType>();
        // One entry is given small and one as a capital, and either must set both cases. The
        // pangram has one q and one g, so 100 - 3 = 97; "gEmAtRiA" gives -3.
        c->Add("q", 100);
        c->Add("G", -3);
        QCOMPARE(valued(*c, text.toUpper()), valued(*c, text.toLower()));
    }

    void cypherTypeFilling_data() {
        QTest::addColumn<QStringList>("letters");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("A and b") << QStringList{"A", "b"} << QList<int>{1, 2} << "Abc" << 3;
        QTest::newRow("empty table") << QStringList{} << QList<int>{} << "Anything" << 0;
        // The first Add sets both cases to 4 and the second both to 7, so the text gives 7 + 7.
        QTest::newRow("later Add wins in both cases")
            << QStringList{"a", "A"} << QList<int>{4, 7} << "Aa" << 14;
        // The entry stands for A alone. Its 3 counts for the first and the last letter of the
        // text, while l, p and h have no entry.
        QTest::newRow("only the first character")
            << QStringList{"Alpha"} << QList<int>{3} << "Alpha" << 6;
        QTest::newRow("digit entry never counts")
            << QStringList{"1"} << QList<int>{5} << "111" << 0;
        QTest::newRow("empty name never counts") << QStringList{""} << QList<int>{5} << "x" << 0;
        QTest::newRow("non-ASCII entry never counts")
            << QStringList{QString::fromUtf8("é")} << QList<int>{9} << QString::fromUtf8("ééé")
            << 0;
        // Twice 2147483647 is 2^32 - 2, which is -2 as a signed 32-bit number.
        QTest::newRow("wraps past 2^31")
            << QStringList{"A"} << QList<int>{2147483647} << "AA" << -2;
    }
    void cypherTypeFilling() {
        QFETCH(QStringList, letters);
        QFETCH(QList<int>, values);
        QFETCH(QString, text);
        QFETCH(int, value);
        auto c = com::ComObject<ICypherType>::make<CypherType>();
        for (qsizetype i = 0; i < letters.size(); ++i)
            QCOMPARE(c->Add(letters[i], values[i]), com::S_OK);
        QCOMPARE(valued(*c, text), value);
    }

    void tableEntries() {
        auto c = com::ComObject<ICypherType>::make<CypherType>();
        c->Add("Alpha", 3);
        c->Add("1", 5);
        c->Add("", 2);
        const auto keys = c->table().keys();
        // Entries that never count are still stored, the digit under its own character and the
        // empty name under 0. A letter takes two keys, one for each case, and the keys come back
        // in ascending order.
        QCOMPARE(keys, (std::vector<unsigned char>{0, '1', 'A', 'a'}));
        QCOMPARE(c->table().at('A'), 3);
    }

    // The vector path must agree with the byte loop for every table shape and length.
    void vectorPathMatchesScalar_data() {
        // The column is the largest size of a random value. 0 keeps the built-in table, and a
        // negative number asks for any 32-bit value.
        QTest::addColumn<int>("range");
        QTest::newRow("built-in") << 0;
        QTest::newRow("one byte") << 200;
        QTest::newRow("two bytes") << 40000;
        QTest::newRow("three bytes") << 9000000;
        QTest::newRow("full 32 bits") << -1;
    }
    void vectorPathMatchesScalar() {
        QFETCH(int, range);
        // Seeded from the row, so a row makes the same table and texts in every run.
        QRandomGenerator rng(range);
        LetterTable table = builtInTable();
        if (range != 0) {
            table = LetterTable();
            for (char c = 'A'; c <= 'Z'; ++c) {
                if (rng.bounded(5) == 0)
                    continue; // some letters stay without an entry
                // bounded(2 * range + 1) gives 0 to 2 * range, so a range of 200 ends up as -200
                // to 200.
                const std::int32_t v = range < 0 ? std::int32_t(rng.generate())
                                                 : std::int32_t(rng.bounded(2 * range + 1)) - range;
                table.setLetter(static_cast<unsigned char>(rng.bounded(2) ? c : c + 32), v);
            }
        }
        // The lengths lie around 64 and 96 or leave a remainder after whole blocks, where a block
        // loop and its tail could miss bytes or count them twice.
        for (int len : {63, 64, 65, 95, 96, 1000, 4099}) {
            QByteArray text(len, Qt::Uninitialized);
            for (auto& b : text)
                b = char(rng.bounded(256));
            QCOMPARE(table.value(text), table.valueScalar(text));
            // One repeated letter drives the sum in a single direction: 4099 times z in the
            // built-in table is -49188, more than a signed 16-bit sum can hold.
            text.fill('z');
            QCOMPARE(table.value(text), table.valueScalar(text));
        }
    }

    // Valuing UTF-16 text equals valuing its UTF-8 bytes, short or long.
    void wideTextMatchesBytes() {
        QRandomGenerator rng(7);
        const LetterTable& table = builtInTable();
        for (int len : {0, 1, 17, 255, 256, 3000}) {
            // About a third of the characters lie from 0x80 to 0x2FFF. That is below the
            // surrogates, so toUtf8 loses nothing and both sides value the same text.
            QString text;
            for (int i = 0; i < len; ++i)
                text += QChar(
                    char16_t(rng.bounded(3) == 0 ? rng.bounded(0x80, 0x3000) : rng.bounded(0x80)));
            QCOMPARE(table.value(QStringView(text)), table.value(QByteArrayView(text.toUtf8())));
        }
    }

    void nameProperty() {
        auto c = com::ComObject<ICypherType>::make<CypherType>();
        // Starts filled, so that a get_Name which writes nothing for a new cypher is noticed.
        QString name = "x";
        QCOMPARE(c->get_Name(&name), com::S_OK);
        QVERIFY(name.isEmpty());
        c->put_Name("Hebrew");
        c->get_Name(&name);
        QCOMPARE(name, QStringLiteral("Hebrew"));
        // A null result pointer is answered with an error code instead of being written through.
        QCOMPARE(c->get_Name(nullptr), com::E_POINTER);
        QCOMPARE(c->GetCypherEquivalent("A", nullptr), com::E_POINTER);
    }

    void dispatchIds() {
        auto c = com::ComObject<ICypherType>::make<CypherType>();
        std::vector<com::Variant> add{com::Variant("z"), com::Variant(std::int32_t(26))};
        // Callers may use the numbers instead of names, so they must stay as they are: 3 adds a
        // letter and 1 values a text. With z at 26, "Zz" gives 52.
        QCOMPARE(c->Invoke(3, com::InvokeKind::Method, add, nullptr), com::S_OK);
        com::Variant r;
        std::vector<com::Variant> text{com::Variant("Zz")};
        QCOMPARE(c->Invoke(1, com::InvokeKind::Method, text, &r), com::S_OK);
        QCOMPARE(r.toInt(), 52);
        auto g = com::ComObject<IGematria>::make<Gematria>();
        // The same arguments go in by name to the built-in cypher, and r is overwritten: the 52
        // becomes -24.
        QCOMPARE(g->invokeByName(u"GetCypherEquivalent", com::InvokeKind::Method, text, &r),
                 com::S_OK);
        QCOMPARE(r.toInt(), -24);
    }
};

QTEST_GUILESS_MAIN(TestGematria)
#include "tst_gematria.moc"
