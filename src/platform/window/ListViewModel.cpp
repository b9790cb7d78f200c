/*
 * Holds a list's columns, rows and single selection, and merges its changes into few signals. An
 * entry of m_rows from 0 up is a row of m_source; a negative one is the complement of a place in
 * m_own. Edits change the data at once and call queue(), which notes the change and schedules
 * flush() to report it. Style, selection and activation signals bypass the queue, so they can
 * reach a listener before the row signals of earlier edits.
 */
#include "platform/window/ListViewModel.h"

#include <algorithm>
#include <utility>

namespace window {

RowSource::~RowSource() = default;

ListViewModel::ListViewModel(QObject* parent)
    : QObject(parent) {}

ListViewModel::~ListViewModel() = default;

void ListViewModel::setStyle(std::uint32_t style) {
    if (style == m_style)
        return;
    m_style = style;
    emit styleChanged();
}

std::uint32_t ListViewModel::setExtendedStyle(std::uint32_t mask, std::uint32_t value) {
    const std::uint32_t previous = m_extendedStyle;
    if (mask == 0)
        mask = ~0u;
    // Bits outside mask keep their value: 0x21 with mask 0x20 and value 0 becomes 0x01.
    m_extendedStyle = (m_extendedStyle & ~mask) | (value & mask);
    if (m_extendedStyle != previous)
        emit styleChanged();
    return previous;
}

int ListViewModel::insertColumn(int index, const QString& text, ColumnAlignment alignment,
                                int width) {
    if (index < 0)
        return -1;
    index = std::min(index, columnCount());
    m_columns.insert(m_columns.begin() + index, Column{text, alignment, std::max(width, 0)});
    queue(Op::Columns, 0, 0);
    return index;
}

bool ListViewModel::setColumnWidth(int index, int width) {
    if (index < 0 || index >= columnCount())
        return false;
    m_columns[std::size_t(index)].width = std::max(width, 0);
    queue(Op::Columns, 0, 0);
    return true;
}

int ListViewModel::insertRow(int index, const QString& text) {
    if (index < 0)
        return -1;
    index = std::min(index, rowCount());
    // Room for the sub-items that usually follow at once.
    QStringList cells;
    cells.reserve(std::max(columnCount(), 1));
    cells.append(text);
    m_rows.insert(m_rows.begin() + index, ownRow(std::move(cells)));
    // The selection stays on the same row: with row 3 selected, an insert at 2 makes it 4, and no
    // selectionChanged() is sent for the shift.
    if (m_selected >= index)
        ++m_selected;
    queue(Op::Insert, index, 1);
    return index;
}

bool ListViewModel::isValidCell(int row, int sub) const {
    // A list with no columns still has the item cell, sub 0.
    return row >= 0 && row < rowCount() && sub >= 0 && sub < std::max(columnCount(), 1);
}

bool ListViewModel::setText(int row, int sub, const QString& text) {
    if (!isValidCell(row, sub))
        return false;
    Row& r = m_rows[std::size_t(row)];
    if (r >= 0) {
        // The row leaves its source with the texts it showed.
        QStringList shown;
        for (int c = 0, n = std::max(columnCount(), 1); c < n; ++c)
            shown.append(m_source->text(r, c));
        r = ownRow(std::move(shown));
    }
    QStringList& cells = m_own[std::size_t(~r)];
    // A row has cells only as far as they were needed: setting sub 3 of a row with one cell adds
    // three empty ones, the last of which takes the text.
    while (cells.size() <= sub)
        cells.append(QString());
    cells[sub] = text;
    queue(Op::Change, row, 1);
    return true;
}

QString ListViewModel::text(int row, int sub) const {
    const Row r = m_rows[std::size_t(row)];
    if (r >= 0)
        return m_source->text(r, sub);
    const QStringList& cells = m_own[std::size_t(~r)];
    return sub < cells.size() ? cells[sub] : QString();
}

int ListViewModel::sourceRow(int row) const {
    const Row r = row >= 0 && row < rowCount() ? m_rows[std::size_t(row)] : -1;
    return r >= 0 ? r : -1;
}

ListViewModel::Row ListViewModel::ownRow(QStringList cells) {
    m_own.push_back(std::move(cells));
    // Place 0 becomes -1 and place 2 becomes -3, so the sign alone tells own rows from source
    // rows.
    return ~Row(m_own.size() - 1);
}

bool ListViewModel::removeRow(int row) {
    if (row < 0 || row >= rowCount())
        return false;
    // A row's own cells go with it; the place they had stays empty until the list is cleared.
    if (const Row r = m_rows[std::size_t(row)]; r < 0)
        m_own[std::size_t(~r)] = QStringList();
    m_rows.erase(m_rows.begin() + row);
    const bool wasSelected = m_selected == row;
    if (wasSelected)
        m_selected = -1;
    else if (m_selected > row)
        --m_selected;
    queue(Op::Remove, row, 1);
    if (wasSelected)
        emit selectionChanged(-1);
    return true;
}

void ListViewModel::clear() {
    const bool hadSelection = m_selected != -1;
    // Swapping with an empty vector gives the memory back, which the vector's clear() does not
    // promise.
    std::vector<Row>().swap(m_rows);
    std::vector<QStringList>().swap(m_own);
    m_source.reset();
    m_selected = -1;
    // Called to schedule flush(); the reset noted below then replaces any pending change, columns
    // included.
    queue(Op::Columns, 0, 0);
    m_pending.reset();
    m_resetPending = true;
    if (hadSelection)
        emit selectionChanged(-1);
}

void ListViewModel::setRows(std::shared_ptr<const RowSource> source) {
    // Also notes the reset that reports the new rows; a null source leaves the list empty.
    clear();
    if (!source)
        return;
    const int n = std::max(source->rowCount(), 0);
    m_rows.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        m_rows[std::size_t(i)] = i;
    m_source = std::move(source);
}

bool ListViewModel::setSelectedRow(int row) {
    if (row < -1 || row >= rowCount())
        return false;
    if (row != m_selected) {
        m_selected = row;
        emit selectionChanged(row);
    }
    return true;
}

int ListViewModel::nextRow(int start, std::uint32_t flags) const {
    if (start < -1)
        start = -1;
    const int from = start + 1;
    if (flags == LVNI_ALL)
        return from < rowCount() ? from : -1;
    // Searching on from the selected row ends the walk: with row 3 selected, start 3 makes from 4
    // and gives -1.
    if (flags == LVNI_SELECTED)
        return m_selected >= from ? m_selected : -1;
    return -1;
}

void ListViewModel::activate(int row) {
    if (row >= 0 && row < rowCount())
        emit rowActivated(row);
}

// Keeps at most one pending change of rows, which the view can apply to what it has with
// the current data: inserts at one place grow one range, changes to rows just inserted
// are part of the insert, changes widen to one range, removals at one place join. Any
// other mix becomes one reset.
void ListViewModel::queue(Op op, int first, int count) {
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &ListViewModel::flush, Qt::QueuedConnection);
    }
    if (op == Op::Columns) {
        m_columnsPending = true;
        return;
    }
    if (m_resetPending)
        return;
    if (!m_pending) {
        m_pending = Pending{op, first, count};
        return;
    }
    Pending& p = *m_pending;
    const int end = p.first + p.count;
    if (op == Op::Insert && p.op == Op::Insert && (first == end || first == p.first)) {
        // With rows 5 and 6 pending, end is 7: an insert at 7 or at 5 makes the range 5 to 7,
        // while one at 6 ends in a reset.
        p.count += count;
    } else if (op == Op::Change && p.op == Op::Insert && first >= p.first && first < end) {
        // Read with the insert.
    } else if (op == Op::Change && p.op == Op::Change) {
        // Rows in between are included: changes to 2 and 9 become first 2, count 8.
        const int newFirst = std::min(p.first, first);
        p.count = std::max(end, first + count) - newFirst;
        p.first = newFirst;
    } else if (op == Op::Remove && p.op == Op::Remove && first == p.first) {
        // Later rows move up, so removing row 3 three times becomes first 3, count 3.
        p.count += count;
    } else if (op == Op::Remove && p.op == Op::Remove && first + count == p.first) {
        // Removing row 5 and then row 4 becomes first 4, count 2.
        p.first = first;
        p.count += count;
    } else {
        m_pending.reset();
        m_resetPending = true;
    }
}

void ListViewModel::flush() {
    // Flags and pending range are cleared before their signals go out, so a change made by a
    // listener schedules a flush of its own.
    m_flushQueued = false;
    const auto pending = std::exchange(m_pending, std::nullopt);
    if (std::exchange(m_resetPending, false)) {
        m_columnsPending = false;
        emit modelReset();
        return;
    }
    // Columns go first, so a view knows them when it reads the rows.
    if (std::exchange(m_columnsPending, false))
        emit columnsChanged();
    if (!pending)
        return;
    switch (pending->op) {
    case Op::Insert:
        emit rowsInserted(pending->first, pending->count);
        break;
    case Op::Remove:
        emit rowsRemoved(pending->first, pending->count);
        break;
    case Op::Change:
        emit rowsChanged(pending->first, pending->count);
        break;
    case Op::Columns:
        break;
    }
}

} // namespace window
