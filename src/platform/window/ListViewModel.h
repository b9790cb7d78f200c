#pragma once

#include "platform/window/Export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace window {

// Report-view list styles, with the platform's values.
inline constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x0008;
inline constexpr std::uint32_t LVS_EX_GRIDLINES = 0x0001;
inline constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x0020;

// Search flags of nextItem.
inline constexpr std::uint32_t LVNI_ALL = 0x0000;
inline constexpr std::uint32_t LVNI_SELECTED = 0x0002;

// Alignment of a column's text (the platform's LVCFMT values).
enum class ColumnAlignment { Left = 0, Right = 1, Center = 2 };

// The rows of a list whose data lives elsewhere, as the platform's owner-data lists keep
// them: the list asks for the text of each cell when it is read, so a list of a million
// rows holds no text of its own. A source never changes once handed to a list.
class DV_WINDOW_EXPORT RowSource {
public:
    virtual ~RowSource();
    virtual int rowCount() const = 0;
    // The text of cell sub (0 the item, others the sub-items) of a row below rowCount().
    virtual QString text(int row, int sub) const = 0;
};

// The data of a report-view list: columns, rows of cells, styles and a single selection.
// Scripts change it by handle (see ListView.h); the view that draws it reads it and
// follows its signals. Changes are reported once per turn of the event loop, coalesced
// (a fill of many rows arrives as one rowsInserted), or at once by flush(); a view reads
// the rows a signal names when it hears of it. Columns are metadata: inserting one does
// not move the cells of the rows.
class DV_WINDOW_EXPORT ListViewModel : public QObject {
    Q_OBJECT
public:
    struct Column {
        QString text;
        ColumnAlignment alignment = ColumnAlignment::Left;
        int width = 0;
    };

    explicit ListViewModel(QObject* parent = nullptr);
    ~ListViewModel() override;

    std::uint32_t style() const { return m_style; }
    void setStyle(std::uint32_t style);
    std::uint32_t extendedStyle() const { return m_extendedStyle; }
    // Changes the bits of mask (all bits when mask is 0) to those of value; gives the
    // previous extended style.
    std::uint32_t setExtendedStyle(std::uint32_t mask, std::uint32_t value);

    int columnCount() const { return int(m_columns.size()); }
    const Column& column(int index) const { return m_columns[std::size_t(index)]; }
    // Inserts before index (past the end appends); gives the index used, -1 for a
    // negative index.
    int insertColumn(int index, const QString& text, ColumnAlignment alignment, int width);
    bool setColumnWidth(int index, int width);

    int rowCount() const { return int(m_rows.size()); }
    // Inserts a row whose item text is text before index (past the end appends); gives
    // the index used, -1 for a negative index.
    int insertRow(int index, const QString& text);
    // Sets cell sub of row: 0 is the item, others the sub-items of the columns.
    bool setText(int row, int sub, const QString& text);
    // The text of a cell; empty for a cell never set. Call only with valid indexes.
    QString text(int row, int sub) const;
    bool isValidCell(int row, int sub) const;
    bool removeRow(int row);
    void clear();
    // Replaces every row by the rows of source, read from it when asked for (reported as
    // one reset). Rows inserted, changed or removed later work as on any list.
    void setRows(std::shared_ptr<const RowSource> source);
    // The source and its row behind a row that still reads as the source has it; -1 for a
    // row inserted or changed since.
    const RowSource* source() const { return m_source.get(); }
    int sourceRow(int row) const;

    // The selected row, -1 for none.
    int selectedRow() const { return m_selected; }
    // Selects one row (or none with -1), as the view does on a click.
    bool setSelectedRow(int row);
    // The next row after `start` (-1: from the top) that matches flags; -1 for none.
    int nextRow(int start, std::uint32_t flags) const;

    // Called by the view when the user double-clicks a row.
    void activate(int row);

    // Sends the pending change signals now.
    void flush();

signals:
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    void rowsChanged(int first, int count);
    void columnsChanged();
    // Everything changed: read the model again.
    void modelReset();
    void styleChanged();
    void selectionChanged(int row);
    void rowActivated(int row);

private:
    enum class Op { Insert, Remove, Change, Columns };
    struct Pending {
        Op op;
        int first;
        int count;
    };
    void queue(Op op, int first, int count);

    std::uint32_t m_style = 0;
    std::uint32_t m_extendedStyle = 0;
    std::vector<Column> m_columns;
    // A row is one of the source's (its row there, from 0), read from it, or has cells of
    // its own (~ its place in m_own): 4 bytes a row, whatever the list holds.
    using Row = std::int32_t;
    Row ownRow(QStringList cells);
    std::vector<Row> m_rows;
    std::vector<QStringList> m_own;
    std::shared_ptr<const RowSource> m_source;
    int m_selected = -1;
    std::optional<Pending> m_pending;
    bool m_columnsPending = false;
    bool m_resetPending = false;
    bool m_flushQueued = false;
};

} // namespace window
