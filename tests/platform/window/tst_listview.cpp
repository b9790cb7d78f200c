/*
 * Drives ListViewModel through the handle-based listView functions and checks both their results
 * and the signals a view would receive. Changes take effect in the model at once, but their
 * signals are collected and sent together by flush() or by the event loop, so the signal tests
 * look only after one of these. Fixture supplies a model with three columns, and CountingSource
 * supplies rows that are made when read. Most tests take their cases from a table in the matching
 * _data function.
 */
#include "platform/window/ListView.h"

#include <QSignalSpy>
#include <QTest>
#include <array>

using namespace window;
namespace lv = window::listView;

// Lets the enum travel in a QVariant. The macro has to stand at global scope, outside the
// namespaces.
Q_DECLARE_METATYPE(window::ColumnAlignment)

namespace {

// A list view with a handle, three columns and the rows given.
struct Fixture {
    ListViewModel model;
    // Members are initialised in the order declared, so the model must stay above the handle made
    // from it.
    WindowHandle h = handleOf(&model);
    explicit Fixture(const QStringList& rows = {}) {
        lv::insertColumn(h, 0, "Name", ColumnAlignment::Left, 100);
        lv::insertColumn(h, 1, "Value", ColumnAlignment::Right, 50);
        lv::insertColumn(h, 2, "Note", ColumnAlignment::Left, 80);
        for (const QString& r : rows)
            lv::insertItem(h, lv::itemCount(h), r);
        // Sends the signals of the set-up now. Otherwise the first flush in a test would also
        // report the columns and rows made here.
        model.flush();
    }
    // Reads from the model directly, so that a change made through the handle is checked by
    // another route.
    QStringList items() const {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i)
            out << model.text(i, 0);
        return out;
    }
};

// Rows "r<i>", "<i>", "n<i>" made when read; counts the reads.
class CountingSource : public RowSource {
public:
    explicit CountingSource(int rows)
        : m_rows(rows) {}
    int rowCount() const override { return m_rows; }
    QString text(int row, int sub) const override {
        ++reads;
        return (sub == 0 ? "r" : sub == 1 ? "" : "n") + QString::number(row);
    }
    // text() is const, so the counter must be mutable for it to count.
    mutable int reads = 0;

private:
    int m_rows;
};

} // namespace

class TestListView : public QObject {
    Q_OBJECT
private slots:
    // A handle that belongs to some other object, or to a deleted list, must be refused by each
    // call tried here. Functions giving a number answer -1, the others false or an empty optional.
    void otherHandlesAreNoListViews() {
        QObject plain;
        const WindowHandle h = handleOf(&plain);
        std::array<char16_t, 8> buffer{u'x'};
        QCOMPARE(lv::insertColumn(h, 0, "A", ColumnAlignment::Left, 10), -1);
        QVERIFY(!lv::setColumnWidth(h, 0, 10));
        QCOMPARE(lv::insertItem(h, 0, "a"), -1);
        QVERIFY(!lv::setItemText(h, 0, 0, "a"));
        QCOMPARE(lv::itemText(h, 0, 0, buffer), -1);
        // A refused read leaves the buffer alone and does not even write a terminator.
        QCOMPARE(buffer[0], u'x');
        QCOMPARE(lv::nextItem(h, -1, LVNI_ALL), -1);
        QVERIFY(!lv::deleteItem(h, 0));
        QVERIFY(!lv::deleteAllItems(h));
        // The result is an empty optional, which differs from a list whose style is 0.
        QVERIFY(!lv::extendedStyle(h));
        QVERIFY(!lv::setExtendedStyle(h, 0, 1));

        auto* gone = new ListViewModel;
        const WindowHandle g = handleOf(gone);
        QCOMPARE(lv::insertItem(g, 0, "a"), 0);
        // Deleting the model ends its handle, so the same insert that gave 0 before now gives -1.
        delete gone;
        QCOMPARE(lv::insertItem(g, 0, "a"), -1);
        QCOMPARE(lv::itemCount(g), -1);
    }

    void columns_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("used");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("first") << 0 << 0 << QStringList{"New", "Name", "Value", "Note"};
        QTest::newRow("middle") << 2 << 2 << QStringList{"Name", "Value", "New", "Note"};
        QTest::newRow("end") << 3 << 3 << QStringList{"Name", "Value", "Note", "New"};
        // An index past the end is cut to the column count: 99 becomes 3, and 3 is returned. A
        // negative index is refused and changes nothing.
        QTest::newRow("past the end") << 99 << 3 << QStringList{"Name", "Value", "Note", "New"};
        QTest::newRow("negative") << -1 << -1 << QStringList{"Name", "Value", "Note"};
    }
    void columns() {
        QFETCH(int, index);
        QFETCH(int, used);
        QFETCH(QStringList, order);
        Fixture f;
        QCOMPARE(lv::insertColumn(f.h, index, "New", ColumnAlignment::Center, 30), used);
        QStringList texts;
        for (int i = 0; i < f.model.columnCount(); ++i)
            texts << f.model.column(i).text;
        QCOMPARE(texts, order);
        // A refused insert returns -1, which is no column to look at.
        if (used >= 0) {
            QCOMPARE(f.model.column(used).alignment, ColumnAlignment::Center);
            QCOMPARE(f.model.column(used).width, 30);
        }
        QVERIFY(lv::setColumnWidth(f.h, 1, 75));
        QCOMPARE(f.model.column(1).width, 75);
        // Valid columns run from 0 to the count less one, so the count itself is the first index
        // refused.
        QVERIFY(!lv::setColumnWidth(f.h, f.model.columnCount(), 75));
        QVERIFY(!lv::setColumnWidth(f.h, -1, 75));
    }

    void insertItems_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("used");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("top") << 0 << 0 << QStringList{"new", "a", "b", "c"};
        QTest::newRow("middle") << 1 << 1 << QStringList{"a", "new", "b", "c"};
        QTest::newRow("end") << 3 << 3 << QStringList{"a", "b", "c", "new"};
        // With three rows, 1000 becomes 3. The returned index is where the row really went, so
        // callers should use it, and not the one they passed, to set the sub-items.
        QTest::newRow("past the end appends") << 1000 << 3 << QStringList{"a", "b", "c", "new"};
        QTest::newRow("negative") << -1 << -1 << QStringList{"a", "b", "c"};
    }
    void insertItems() {
        QFETCH(int, index);
        QFETCH(int, used);
        QFETCH(QStringList, items);
        Fixture f({"a", "b", "c"});
        QCOMPARE(lv::insertItem(f.h, index, "new"), used);
        QCOMPARE(f.items(), items);
        QCOMPARE(lv::itemCount(f.h), items.size());
    }

    void subItems_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("sub");
        QTest::addColumn<bool>("ok");
        QTest::newRow("item text") << 1 << 0 << true;
        QTest::newRow("last column") << 1 << 2 << true;
        // The fixture has columns 0 to 2, so 3 is the first sub-item refused. Setting a cell never
        // adds a column.
        QTest::newRow("beyond the columns") << 1 << 3 << false;
        QTest::newRow("negative sub-item") << 1 << -1 << false;
        QTest::newRow("no such item") << 2 << 1 << false;
        QTest::newRow("negative item") << -1 << 1 << false;
    }
    void subItems() {
        QFETCH(int, item);
        QFETCH(int, sub);
        QFETCH(bool, ok);
        Fixture f({"a", "b"});
        QCOMPARE(lv::setItemText(f.h, item, sub, "text"), ok);
        // A cell that does not exist reads as nullopt, which callers can tell from an existing
        // cell with empty text.
        QCOMPARE(lv::itemText(f.h, item, sub), ok ? std::optional<QString>("text") : std::nullopt);
        // Cells never set read as empty.
        QCOMPARE(lv::itemText(f.h, 0, 2), std::optional<QString>(""));
    }

    void boundedRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("copied");
        QTest::addColumn<QString>("read");
        QTest::newRow("fits") << "abcdef" << 64 << 6 << "abcdef";
        // The size includes the terminator and the returned count does not: six characters need 7
        // cells, and 4 cells hold three characters.
        QTest::newRow("exactly") << "abcdef" << 7 << 6 << "abcdef";
        QTest::newRow("truncated") << "abcdef" << 4 << 3 << "abc";
        QTest::newRow("terminator only") << "abcdef" << 1 << 0 << "";
        QTest::newRow("empty text") << "" << 4 << 0 << "";
        // Truncation keeps a surrogate pair whole or leaves it out.
        QTest::newRow("pair kept") << QString::fromUtf8("a\xF0\x9F\x98\x80z") << 4 << 3
                                   << QString::fromUtf8("a\xF0\x9F\x98\x80");
        // The text takes four UTF-16 units: a, the two halves of the pair, and z. Size 3 leaves
        // room for two units, which would cut the pair, so only the first is copied; size 4 leaves
        // room for three and the pair fits.
        QTest::newRow("pair left out") << QString::fromUtf8("a\xF0\x9F\x98\x80z") << 3 << 1 << "a";
    }
    void boundedRead() {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(int, copied);
        QFETCH(QString, read);
        Fixture f({text});
        // Guard cells after the buffer show that nothing is written beyond it.
        std::vector<char16_t> storage(std::size_t(size) + 2, u'#');
        std::span<char16_t> buffer(storage.data(), std::size_t(size));
        QCOMPARE(lv::itemText(f.h, 0, 0, buffer), copied);
        // The terminator is checked before fromUtf16() below, which reads until it meets one.
        QCOMPARE(buffer[std::size_t(copied)], u'\0');
        QCOMPARE(QString::fromUtf16(buffer.data()), read);
        QCOMPARE(storage[std::size_t(size)], u'#');
        // An empty buffer cannot take even a terminator. The cell exists, so the answer is 0 and
        // not the -1 of a failed read.
        QCOMPARE(lv::itemText(f.h, 0, 0, std::span<char16_t>()), 0);
    }

    void selection() {
        Fixture f({"a", "b", "c", "d"});
        QSignalSpy selected(&f.model, &ListViewModel::selectionChanged);
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), -1);
        QVERIFY(f.model.setSelectedRow(2));
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), 2);
        // The search begins after the given row, so -1 covers the whole list. With row 2 selected,
        // starting from 1 finds it and starting from 2 does not.
        QCOMPARE(lv::nextItem(f.h, 1, LVNI_SELECTED), 2);
        QCOMPARE(lv::nextItem(f.h, 2, LVNI_SELECTED), -1);
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_ALL), 0);
        QCOMPARE(lv::nextItem(f.h, 2, LVNI_ALL), 3);
        QCOMPARE(lv::nextItem(f.h, 3, LVNI_ALL), -1);
        // A row that does not exist is refused and the earlier selection stays.
        QVERIFY(!f.model.setSelectedRow(4));
        QCOMPARE(f.model.selectedRow(), 2);

        // The selection follows its row.
        lv::insertItem(f.h, 0, "top");
        // Inserting above moves the selected row from 2 to 3, and deleting row 0 moves it back.
        // Deleting row 3, below it, changes nothing, and deleting row 2 itself leaves no
        // selection.
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), 3);
        QVERIFY(lv::deleteItem(f.h, 0));
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), 2);
        QVERIFY(lv::deleteItem(f.h, 3));
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), 2);
        QVERIFY(lv::deleteItem(f.h, 2));
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), -1);
        QCOMPARE(f.items(), (QStringList{"a", "b"}));
        QVERIFY(!lv::deleteItem(f.h, 2));

        QVERIFY(f.model.setSelectedRow(1));
        QVERIFY(lv::deleteAllItems(f.h));
        QCOMPARE(lv::itemCount(f.h), 0);
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), -1);
        // Moves caused by inserting or deleting other rows are not signalled, nor is the refused
        // selection. A listener that keeps the row number must therefore ask again after such
        // changes.
        QCOMPARE(selected.size(), 4); // 2, none, 1, none
        QCOMPARE(selected.last().at(0).toInt(), -1);
    }

    void extendedStyle_data() {
        QTest::addColumn<uint>("initial");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<uint>("value");
        QTest::addColumn<uint>("after");
        QTest::newRow("set one bit")
            << 0u << LVS_EX_FULLROWSELECT << LVS_EX_FULLROWSELECT << LVS_EX_FULLROWSELECT;
        // Only bits in the mask are taken from the value; the rest keep their old state. Here the
        // full-row bit lies outside the mask and stays off, and in the next row it stays on while
        // the grid bit is cleared.
        QTest::newRow("value outside mask ignored")
            << 0u << LVS_EX_GRIDLINES << (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT)
            << LVS_EX_GRIDLINES;
        QTest::newRow("clear one bit") << (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT)
                                       << LVS_EX_GRIDLINES << 0u << LVS_EX_FULLROWSELECT;
        // A mask of 0 does not mean that nothing changes: the value replaces the whole style, so
        // the grid bit is lost.
        QTest::newRow("no mask sets all")
            << LVS_EX_GRIDLINES << 0u << LVS_EX_FULLROWSELECT << LVS_EX_FULLROWSELECT;
    }
    void extendedStyle() {
        QFETCH(uint, initial);
        QFETCH(uint, mask);
        QFETCH(uint, value);
        QFETCH(uint, after);
        Fixture f;
        // Relies on the zero mask to store the initial style whole. The next call must then return
        // that style, the one before its own change.
        lv::setExtendedStyle(f.h, 0, initial);
        QCOMPARE(lv::setExtendedStyle(f.h, mask, value), std::optional<std::uint32_t>(initial));
        QCOMPARE(lv::extendedStyle(f.h), std::optional<std::uint32_t>(after));
    }

    // A large fill reaches the view as one insertion, with the sub-items in it.
    void fillArrivesAsOneInsertion() {
        Fixture f;
        QSignalSpy inserted(&f.model, &ListViewModel::rowsInserted);
        QSignalSpy changed(&f.model, &ListViewModel::rowsChanged);
        QSignalSpy reset(&f.model, &ListViewModel::modelReset);
        for (int i = 0; i < 1000; ++i) {
            // Uses the index returned by the insert, as a caller filling a list would.
            const int row = lv::insertItem(f.h, i, QString::number(i));
            lv::setItemText(f.h, row, 1, "v");
            lv::setItemText(f.h, row, 2, "n");
        }
        QCOMPARE(inserted.size(), 0); // not before the event loop runs
        QTRY_COMPARE(inserted.size(), 1);
        // The arguments are the first row and the number of rows, not the last row.
        QCOMPARE(inserted[0], (QVariantList{0, 1000}));
        // Setting cells of rows that were not yet announced adds no change signal, because the
        // view reads them when it learns of the insertion.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(reset.size(), 0);

        lv::setItemText(f.h, 10, 1, "x");
        lv::setItemText(f.h, 12, 1, "y");
        f.model.flush();
        QCOMPARE(changed.size(), 1);
        // Changes to rows 10 and 12 are joined into one range, 10 to 12, so the untouched row 11
        // is reported too and the count is 3.
        QCOMPARE(changed[0], (QVariantList{10, 3}));
    }

    // Each script is run on rows a, b and c before one flush. A step is a letter with an index: i
    // inserts, c changes a cell, d deletes; x clears the list and k changes a column width.
    void changesBecomeTheSignalsTheViewNeeds_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("emitted");
        QTest::newRow("append") << "i3 i4"
                                << "inserted 3 2";
        // Each insert at 0 pushes the earlier ones down, so the three new rows still form one
        // block from 0.
        QTest::newRow("prepend repeatedly") << "i0 i0 i0"
                                            << "inserted 0 3";
        QTest::newRow("change a new row") << "i3 c3"
                                          << "inserted 3 1";
        QTest::newRow("remove") << "d1"
                                << "removed 1 1";
        // After the first delete the old row 1 has become row 0, so the two steps remove the old
        // rows 0 and 1.
        QTest::newRow("remove at one place") << "d0 d0"
                                             << "removed 0 2";
        // Deleting row 2 and then row 1 also removes one block, which starts at the smaller index.
        QTest::newRow("remove backwards") << "d2 d1"
                                          << "removed 1 2";
        // A removal followed by an insertion is not described by one range, so the view is told to
        // read everything again.
        QTest::newRow("remove then insert") << "d0 i0"
                                            << "reset";
        QTest::newRow("clear then fill") << "x i0 i1"
                                         << "reset";
        // The column signal comes before the row signal, so a view knows its columns when the rows
        // arrive.
        QTest::newRow("columns first") << "k i3"
                                       << "columns inserted 3 1";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void changesBecomeTheSignalsTheViewNeeds() {
        QFETCH(QString, script);
        QFETCH(QString, emitted);
        Fixture f({"a", "b", "c"});
        QStringList seen;
        // Makes a slot that notes its signal's name with the range. The name is captured by value,
        // because the parameter is gone once the outer function returns.
        auto range = [&](const char* name) {
            return [&seen, name](int first, int count) {
                seen << QString("%1 %2 %3").arg(name).arg(first).arg(count);
            };
        };
        connect(&f.model, &ListViewModel::rowsInserted, this, range("inserted"));
        connect(&f.model, &ListViewModel::rowsRemoved, this, range("removed"));
        connect(&f.model, &ListViewModel::rowsChanged, this, range("changed"));
        connect(&f.model, &ListViewModel::columnsChanged, this, [&] { seen << "columns"; });
        connect(&f.model, &ListViewModel::modelReset, this, [&] { seen << "reset"; });
        // Skipping empty parts makes the empty script run no step; an empty part would have no
        // first letter to switch on.
        for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
            const int n = step.mid(1).toInt();
            switch (step[0].toLatin1()) {
            case 'i':
                lv::insertItem(f.h, n, "new");
                break;
            case 'c':
                lv::setItemText(f.h, n, 1, "changed");
                break;
            case 'd':
                lv::deleteItem(f.h, n);
                break;
            case 'x':
                lv::deleteAllItems(f.h);
                break;
            case 'k':
                lv::setColumnWidth(f.h, 0, 10);
                break;
            }
        }
        f.model.flush();
        // The whole sequence is compared as one text, so an extra signal or a wrong order fails as
        // well as a missing one.
        QCOMPARE(seen.join(QChar(0x20)), emitted);
    }

    // A list over a source reads only the rows asked for, and its rows then work as any
    // list's: changed, inserted among, removed, selected, cleared.
    void rowsFromASource() {
        Fixture f({"old"});
        const auto source = std::make_shared<CountingSource>(1'000'000);
        // The selection is made before the spy exists, so the one signal counted below is its loss
        // when the source replaces the rows.
        QVERIFY(f.model.setSelectedRow(0));
        QSignalSpy reset(&f.model, &ListViewModel::modelReset);
        QSignalSpy selected(&f.model, &ListViewModel::selectionChanged);
        QVERIFY(lv::setItemSource(f.h, source));
        f.model.flush();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(lv::itemCount(f.h), 1'000'000);
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), -1);
        // Neither taking the source nor counting its rows reads a cell, so a million rows cost
        // nothing until they are shown.
        QCOMPARE(source->reads, 0);
        QCOMPARE(lv::itemText(f.h, 999'999, 2), QString("n999999"));
        QCOMPARE(lv::itemText(f.h, 5, 1), QString("5"));
        QCOMPARE(lv::itemText(f.h, 5, 3), std::nullopt);
        // Only the two existing cells were read. The request for column 3 was refused without
        // asking the source.
        QCOMPARE(source->reads, 2);
        QCOMPARE(f.model.sourceRow(5), 5);

        // A changed row keeps its other cells and leaves the source.
        QVERIFY(lv::setItemText(f.h, 5, 1, "x"));
        QCOMPARE(f.model.text(5, 0), QString("r5"));
        QCOMPARE(f.model.text(5, 1), QString("x"));
        QCOMPARE(f.model.text(5, 2), QString("n5"));
        // Changing one cell gives the row its own copy of all cells, and -1 marks that it no
        // longer comes from the source.
        QCOMPARE(f.model.sourceRow(5), -1);

        // The rows begin r0, r1, r2. The insert makes them r0, new, r1, r2; deleting row 0 leaves
        // new, r1, r2, and the selection goes to r2 at row 2. Deleting r1 moves it to row 1.
        QCOMPARE(lv::insertItem(f.h, 1, "new"), 1);
        QVERIFY(lv::deleteItem(f.h, 0));
        QVERIFY(f.model.setSelectedRow(2));
        QVERIFY(lv::deleteItem(f.h, 1));
        QCOMPARE(lv::nextItem(f.h, -1, LVNI_SELECTED), 1);
        QCOMPARE(lv::itemText(f.h, 0, 0), QString("new"));
        QCOMPARE(lv::itemText(f.h, 1, 0), QString("r2"));
        // The source row stays 2 although the row now stands at 1, so the list position must not
        // be used as an index into the source.
        QCOMPARE(f.model.sourceRow(1), 2);
        // One million rows, plus one inserted, less two deleted.
        QCOMPARE(lv::itemCount(f.h), 999'999);

        QVERIFY(lv::deleteAllItems(f.h));
        QCOMPARE(lv::itemCount(f.h), 0);
        QCOMPARE(f.model.source(), nullptr);
        // Clearing the list also gives up its share of the source, which leaves only the pointer
        // held here.
        QCOMPARE(source.use_count(), 1);
        QVERIFY(!lv::setItemSource(handleOf(this), source));
    }

    void activation() {
        Fixture f({"a"});
        QSignalSpy activated(&f.model, &ListViewModel::rowActivated);
        f.model.activate(0);
        // With one row, index 1 does not exist and the call is ignored, so only the activation of
        // row 0 is signalled.
        f.model.activate(1);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated[0].at(0).toInt(), 0);
    }
};

// The model needs no display, only the event loop that delivers the collected signals.
QTEST_GUILESS_MAIN(TestListView)
#include "tst_listview.moc"
