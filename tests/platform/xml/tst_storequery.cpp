// The store's own answers to the simple query forms against the XPath engine's, on a
// document of awkward records, before and after journalled changes.
#include "platform/xml/StoreQuery.h"
#include "platform/xml/XmlStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

using xml::JournalEntry;

namespace {

const xml::StoreFile kSchema{"Schema.xml", "SCHEMA", 218};
const xml::StoreFile kStore{"Gematria.xml", "DATABASE", 219};

// Values XPath's number() reads differently from a plain parse, missing attributes, a
// prefixed and a nested element, quotes in words.
const char* const kDocument =
    "<root xmlns=\"Schema.xml\">\n"
    "<FileDescription>d</FileDescription>\n"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"18\" Sent=\"-1\" Word=\"a\" Note=\"\"/>\n"
    "<Object Cypher=\"Heb\" NumericEquivalent=\" 18 \" Sent=\"0\" Word=\"a\" Note=\"n\"/>\n"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"18.0\" Sent=\"0\" Word=\"b'q&quot;\" Note=\"n\"/>\n"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"+18\" Sent=\"0\" Word=\"c\"/>\n"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"018\" Word=\"\" Note=\"n\"/>\n"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"-0\" Sent=\"0\" Note=\"no word\"/>\n"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"abc\" Sent=\"0\" Word=\"d\" Note=\"\"/>\n"
    "<Object Cypher=\"GoN\" NumericEquivalent=\"-5\" Sent=\"0\" Word=\"e\" Note=\"\"/>\n"
    "<x:Object xmlns:x=\"u\" NumericEquivalent=\"18\" Word=\"a\"/>\n"
    "<Other NumericEquivalent=\"18\" Word=\"a\"/>\n"
    "<root><Object NumericEquivalent=\"18\" Word=\"a\"/></root>\n"
    "</root>\n";

struct Store {
    // Declared before store, so it is destroyed after it: the folder is still there while the
    // store closes.
    QTemporaryDir dir;
    xml::StoreDocument store;
    QString error;
    explicit Store(const QByteArray& document = kDocument) {
        for (const auto& [name, text] :
             {std::pair{QByteArray("Schema.xml"), QByteArray("<Schema/>")},
              std::pair{QByteArray("Gematria.xml"), document}}) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(text);
        }
        // The attributes are named before open. Word is looked up as text and NumericEquivalent as
        // a number in the queries below.
        store.setIndexedAttributes("Word", "NumericEquivalent");
        (void)store.open(dir.path(), kSchema, kStore);
    }
    // What the store's answer and the XPath engine's select, as raw nodes.
    std::pair<std::vector<pugi::xml_node>, std::vector<pugi::xml_node>> both(const QString& q) {
        // Both lists are filled within one read, so they describe the same state of the document.
        // Raw nodes compare by identity: equal lists mean the same elements in the same order, not
        // just elements that look alike.
        std::vector<pugi::xml_node> mine, theirs;
        store.read(error, [&] {
            for (const xml::Node& n : store.select(q))
                mine.push_back(n.raw());
            for (const xml::Node& n : store.root().selectNodes(q).orThrow())
                theirs.push_back(n.raw());
        });
        return {mine, theirs};
    }
};

} // namespace

class TestStoreQuery : public QObject {
    Q_OBJECT

    static constexpr const char* kQueries[] = {
        "Object",
        "Object[2]",
        "Object[0]",
        "Object[@Word = 'a']",
        "Object[@Word='a'][2]",
        "Object[@Word = concat('b', \"'q\", '\"')]",
        "Object[@Word = '']",
        "Object[string(@Word) = '']",
        "Object[@NumericEquivalent = 18]",
        "Object[@NumericEquivalent = -5]",
        "Object[@NumericEquivalent = 0]",
        "Object[@NumericEquivalent = '18']",
        "Object[@Sent = '0']",
        "Object[string(@Word) = 'a' and string(@Note) = 'n' and string(@Cypher) = "
        "'Heb'][1]",
        "Object[string(@Word) = 'c' and string(@Note) = '' and string(@Cypher) = "
        "'GoN'][1]",
        "Object[@Word = 'a' and @NumericEquivalent = 18]",
        "Other[@Word = 'a']",
        "FileDescription",
    };
    // Adds one row per query, named by its text. It stands outside the private slots because Qt
    // Test would otherwise run it as a test of its own.
    void queries() {
        QTest::addColumn<QString>("query");
        for (const char* q : kQueries)
            QTest::newRow(q) << QString::fromUtf8(q);
    }

private slots:
    void sameNodesAsXPath_data() { queries(); }
    // The awkward records make near misses visible. A comparison with the number 18 takes "18", "
    // 18 ", "18.0" and "018" but not "+18", which is not a number in XPath; a comparison with the
    // text '18' takes the first alone. @Word = '' needs an empty attribute, while string(@Word) =
    // '' also takes the record that has none.
    void sameNodesAsXPath() {
        QFETCH(QString, query);
        // Each of these forms is answered by the store itself, not handed on.
        QVERIFY(xml::parseSimpleQuery(query));
        // A fresh store for each row, so no index is left over from an earlier query.
        Store s;
        const auto [mine, theirs] = s.both(query);
        QCOMPARE(mine, theirs);
    }

    // The list and indexes follow every kind of journalled change, whether the indexes were
    // built before the changes (by a query) or are built after them.
    void sameNodesAfterChanges_data() {
        // Each query gives two rows, one for each moment at which the indexes can be built.
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("indexFirst");
        for (const char* q : kQueries)
            for (const bool first : {false, true})
                QTest::addRow("%s, indexed %s", q, first ? "first" : "after")
                    << QString::fromUtf8(q) << first;
    }
    void sameNodesAfterChanges() {
        QFETCH(QString, query);
        QFETCH(bool, indexFirst);
        Store s;
        if (indexFirst) {
            // Names both indexed attributes, so that the lookup goes through an index before the
            // first change is made.
            const auto [mine, theirs] = s.both(QStringLiteral("Object[@Word = 'a' and "
                                                              "@NumericEquivalent = 18]"));
            QCOMPARE(mine, theirs);
        }
        using Kind = JournalEntry::Kind;
        // Positions count the root's child elements from 0, with FileDescription at 0, and each
        // entry is written for the state its predecessors leave. The document starts with 12
        // elements, so the first Append goes to 12. Removing position 1 moves the record with Word
        // "c" from 4 to 3, where the next entry finds it, and brings the count back to 12 for the
        // last Append.
        const JournalEntry changes[] = {
            {Kind::Append,
             12,
             {},
             {{"NumericEquivalent", "18"}, {"Word", "a"}, {"Sent", "0"}},
             "Object"},
            {Kind::Remove, 1, {{"Word", "a"}}, {}, {}},
            {Kind::SetAttributes,
             3,
             {{"Word", "c"}},
             {{"Word", "a"}, {"NumericEquivalent", "-5"}},
             {}},
            {Kind::SetEvery, 0, {}, {{"Sent", "0"}}, "Object"},
            {Kind::Append, 12, {}, {{"Word", ""}, {"NumericEquivalent", "0"}}, "Object"},
        };
        for (const JournalEntry& e : changes) {
            // Carries the outcome of commit out of the callback, so that it is checked apart from
            // the result of change.
            bool applied = false;
            QCOMPARE(
                s.store.change(s.error, [&] { return !(applied = s.store.commit(e).has_value()); }),
                com::S_OK);
            QVERIFY(applied);
        }
        const auto [mine, theirs] = s.both(query);
        QCOMPARE(mine, theirs);
    }

    // Words added past the room the index was built with are found, and so are the first.
    void lookupsAfterTheIndexGrows() {
        Store s;
        // Builds the index while the document has only its first records, so the additions below
        // have to go into an index that already exists.
        QCOMPARE(s.both(QStringLiteral("Object[@Word = 'e']")).first.size(), std::size_t(1));
        for (int i = 0; i < 300; ++i) {
            // Twelve elements are there at the start, so record i goes to position 12 + i: w0 to
            // 12 and w299 to 311.
            const JournalEntry add{JournalEntry::Kind::Append,
                                   12 + i,
                                   {},
                                   {{"Word", QStringLiteral("w%1").arg(i)},
                                    {"NumericEquivalent", QString::number(1000 + i)}},
                                   "Object"};
            QCOMPARE(s.store.change(s.error, [&] { return !s.store.commit(add); }), com::S_OK);
        }
        // One record from before the growth, the first and last added, and a number: 1150 belongs
        // to i = 150. Each is unique in the document, so each query selects one node.
        for (const QString& q :
             {QStringLiteral("Object[@Word = 'e']"), QStringLiteral("Object[@Word = 'w0']"),
              QStringLiteral("Object[@Word = 'w299']"),
              QStringLiteral("Object[@NumericEquivalent = 1150]")}) {
            const auto [mine, theirs] = s.both(q);
            QCOMPARE(mine.size(), std::size_t(1));
            QCOMPARE(mine, theirs);
        }
    }

    // Hashes that differ only above the 32 bits an entry keeps meet in one probe sequence;
    // a table grown far past its first size still finds every pair, and a removed one goes.
    void hashIndexKeepsPairsAsItGrows() {
        xml::HashIndex index;
        constexpr std::uint64_t kPairs = 100'000;
        // The odd multiplier spreads neighbouring numbers over the table, and the shifted term
        // changes the bits from 40 up.
        auto hashOf = [](std::uint64_t i) { return (i * 0x9E3779B97F4A7C15ull) ^ (i << 40); };
        for (std::uint64_t i = 0; i < kPairs; ++i)
            index.insert(hashOf(i), i);
        // Flipping bit 50 leaves the low 32 bits equal to those of pair 7, so the two entries look
        // alike in the part that is kept.
        index.insert(hashOf(7) ^ (std::uint64_t(1) << 50), kPairs);
        // The second call finds nothing left to remove, so erase reports whether the pair was
        // there.
        QVERIFY(index.erase(hashOf(5), 5));
        QVERIFY(!index.erase(hashOf(5), 5));
        for (std::uint64_t i = 0; i < kPairs; ++i) {
            std::vector<std::uint64_t> ids;
            // A lookup may also hand over ids whose hashes only share the kept bits, as for pair
            // 7. The check therefore asks whether i is among them, not whether it is alone; a
            // caller has to compare the real values.
            index.forEach(hashOf(i), [&](std::uint64_t id) { ids.push_back(id); });
            if (i == 5)
                QVERIFY(ids.empty());
            else if (std::find(ids.begin(), ids.end(), i) == ids.end())
                QFAIL(qPrintable(QStringLiteral("pair %1 not found").arg(i)));
        }
    }

    // Changes of every element are written into each element later: the order of changes
    // holds in this store, in another that reads the journal, and in the file after a fold.
    void everyChangeKeepsItsPlaceAmongOthers() {
        // Blanks make the file large beside the journal, so no change folds it on the way.
        Store s(QByteArray(kDocument) + QByteArray(64 * 1024, ' '));
        using Kind = JournalEntry::Kind;
        // A change of Sent on the element at a position, with its Word as the key that identifies
        // the record there.
        auto sent = [](std::int64_t at, QString word, QString value) {
            return JournalEntry{Kind::SetAttributes, at, {{"Word", word}}, {{"Sent", value}}, {}};
        };
        // No element moves until the Remove at the end, so positions 1 to 5 name the original
        // records throughout. The last change of every Sent overrides the marks set before it,
        // including the one on the appended record; only the mark on "c", made after it, remains.
        const JournalEntry changes[] = {
            {Kind::SetEvery, 0, {}, {{"Sent", "0"}}, "Object"},
            sent(1, "a", "-1"),
            {Kind::SetEvery, 0, {}, {{"Note", "z"}}, "Object"},
            {Kind::Append, 12, {}, {{"Word", "f"}, {"Sent", "-1"}}, "Object"},
            sent(2, "a", "-1"),
            {Kind::SetEvery, 0, {}, {{"Sent", "0"}}, "Object"},
            sent(3, "b'q\"", "-1"),
            // Takes the place of the one before: the record just marked needs it too.
            {Kind::SetEvery, 0, {}, {{"Sent", "5"}}, "Object"},
            sent(4, "c", "-1"),
            {Kind::Remove, 5, {{"Word", ""}}, {}, {}},
        };
        for (const JournalEntry& e : changes) {
            bool applied = false;
            QCOMPARE(
                s.store.change(s.error, [&] { return !(applied = s.store.commit(e).has_value()); }),
                com::S_OK);
            QVERIFY2(applied, qPrintable(QString::fromUtf8(xml::encodeEntry(e))));
        }
        // The 12 elements gain one and lose one. Position 4 is "c" with its late mark. The
        // x:Object and Other elements keep no Sent or Note, since the changes of every element
        // name "Object" alone.
        const QStringList expected = {
            "FileDescription - -",
            "Object 5 z",
            "Object 5 z",
            "Object 5 z",
            "Object -1 z",
            "Object 5 z",
            "Object 5 z",
            "Object 5 z",
            "x:Object - -",
            "Other - -",
            "root - -",
            // Appended after the Note change, before the Sent ones.
            "Object 5 -",
        };
        // Gives the name, Sent and Note of an element. A missing attribute shows as a dash, so it
        // cannot be mistaken for an empty one.
        auto described = [](const xml::Element& e) {
            const pugi::xml_node n = e.raw();
            auto text = [&](const char* name) {
                const pugi::xml_attribute a = n.attribute(name);
                return a ? QString::fromUtf8(a.value()) : QStringLiteral("-");
            };
            return QStringLiteral("%1 %2 %3")
                .arg(QString::fromUtf8(n.name()), text("Sent"), text("Note"));
        };
        // Walks a store by position within one read, and serves both this store and the second one
        // opened below.
        auto elements = [&](xml::StoreDocument& store) {
            QStringList out;
            store.read(s.error, [&] {
                for (std::int64_t i = 0; i < store.elementCount(); ++i)
                    out << described(store.elementAt(i));
            });
            return out;
        };
        QCOMPARE(elements(s.store), expected);
        // The simple forms and the XPath engine agree on the deferred attribute.
        for (const char* q :
             {"Object[@Sent = '5']", "Object[@Sent = '-1']", "Object[@Note = 'z']"}) {
            const auto [mine, theirs] = s.both(QString::fromUtf8(q));
            QCOMPARE(mine, theirs);
        }
        // Opened while the changes are still in the journal, so it has to reach the same state
        // from the old file and the journal's entries.
        xml::StoreDocument reader;
        reader.setIndexedAttributes("Word", "NumericEquivalent");
        QVERIFY(reader.open(s.dir.path(), kSchema, kStore));
        QCOMPARE(elements(reader), expected);

        // The journal's presence here shows that no change folded it on the way. After the fold it
        // is gone, and the file alone has to hold the result.
        QVERIFY(QFile::exists(xml::storeJournalPath(s.dir.filePath("Gematria.xml"))));
        QCOMPARE(s.store.read(s.error, [&] { s.store.fold(); }), com::S_OK);
        QVERIFY(!QFile::exists(xml::storeJournalPath(s.dir.filePath("Gematria.xml"))));
        // Read as a plain document, without the store, so a deferred change that was not written
        // into its element would show.
        xml::Document file;
        QVERIFY(file.load(s.dir.filePath("Gematria.xml")));
        QStringList saved;
        for (const xml::Node& n : xml::findRoot(file).childNodes())
            if (n.isElement())
                saved << described(n.toElement());
        QCOMPARE(saved, expected);
    }

    // A sent mark not yet synced survives another store's removal of the element before its
    // own: it follows its element to the new place and still reaches the journal.
    void unsyncedMarkFollowsARemovalBeforeIt() {
        // Two stores are open over the same files: this one removes an element while marker holds
        // a change it has not synced.
        Store s;
        xml::StoreDocument marker;
        marker.setIndexedAttributes("Word", "NumericEquivalent");
        QVERIFY(marker.open(s.dir.path(), kSchema, kStore));
        using Kind = JournalEntry::Kind;
        QCOMPARE(marker.operation(
                     s.error,
                     [&] {
                         // A failed check in here leaves only the lambda, not the test, but it
                         // still marks the test as failed.
                         QVERIFY(marker.journal(
                             {Kind::SetAttributes, 4, {{"Word", "c"}}, {{"Sent", "-1"}}, {}}));
                     }),
                 com::S_OK);
        // Takes out position 3, directly before the marked record, so "c" moves from 4 to 3.
        const JournalEntry removal{Kind::Remove, 3, {{"Word", "b'q\""}}, {}, {}};
        bool removed = false;
        QCOMPARE(s.store.change(s.error,
                                [&] { return !(removed = s.store.commit(removal).has_value()); }),
                 com::S_OK);
        QVERIFY(removed);
        // Takes in the removal, then syncs the mark.
        QCOMPARE(marker.read(s.error, [] {}), com::S_OK);
        QCOMPARE(marker.read(s.error, [&] { marker.flushJournal(); }), com::S_OK);

        // Looks elements up by position alone, so it names no indexed attributes.
        xml::StoreDocument reader;
        QVERIFY(reader.open(s.dir.path(), kSchema, kStore));
        QString sent;
        QCOMPARE(reader.read(s.error, [&] { sent = reader.elementAt(3).attributeOr(u"Sent"); }),
                 com::S_OK);
        QCOMPARE(sent, QStringLiteral("-1"));
        // Sent alone would not show which element was marked; the Word proves that it is "c" and
        // not a neighbour.
        QCOMPARE(reader.read(s.error, [&] { sent = reader.elementAt(3).attributeOr(u"Word"); }),
                 com::S_OK);
        QCOMPARE(sent, QStringLiteral("c"));
    }

    // Other forms go to the XPath engine.
    void otherFormsAreHandedOn_data() {
        QTest::addColumn<QString>("query");
        // Some of these are valid XPath outside the simple forms, such as last() or a fraction.
        // Others are not XPath at all: concat needs two arguments, and andx is no operator. Both
        // kinds must be refused here, so that the engine gives the nodes or the error.
        for (const char* q : {"Object[@Word = 'a' or @Word = 'b']", "Object[last()]",
                              "Object[@NumericEquivalent = 18.5]", "*", "Object/@Word",
                              "Object[@Word = concat('a')]", "Object[@Word = 'a'] | Other",
                              "Object[@Wordx = 'a' andx @Word = 'a']", "x:Object"})
            QTest::newRow(q) << QString::fromUtf8(q);
    }
    void otherFormsAreHandedOn() {
        QFETCH(QString, query);
        QVERIFY(!xml::parseSimpleQuery(query));
    }

    void xpathNumbers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("plain") << QByteArray("18") << 18.0;
        QTest::newRow("blanks") << QByteArray(" \t18\n") << 18.0;
        QTest::newRow("fraction") << QByteArray("18.50") << 18.5;
        QTest::newRow("leading zero") << QByteArray("018") << 18.0;
        QTest::newRow("minus") << QByteArray("-7") << -7.0;
        QTest::newRow("point first") << QByteArray(".5") << 0.5;
        // Below 2^53, so a double can hold the number exactly.
        QTest::newRow("sixteen digits") << QByteArray("1234567890123456") << 1234567890123456.0;
    }
    void xpathNumbers() {
        QFETCH(QByteArray, text);
        QFETCH(double, number);
        QCOMPARE(xml::xpathNumber(text.constData()), number);
    }
    void notNumbers() {
        // XPath 1.0 numbers allow a leading minus, digits and a point, but no plus sign, exponent,
        // hex form or blank after the minus. Such text gives NaN, which equals nothing, so a
        // numeric comparison does not select it.
        for (const char* text : {"", "+18", "1e3", "18a", "- 1", "0x10", ".", "-"})
            QVERIFY2(std::isnan(xml::xpathNumber(text)), text);
    }
};

QTEST_GUILESS_MAIN(TestStoreQuery)
#include "tst_storequery.moc"
