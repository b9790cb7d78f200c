#pragma once

#include "archive/IXDatabase.h"
#include "platform/window/WindowHandle.h"

#include <QStringList>
#include <cstdint>
#include <optional>

namespace dv {

// Header drag-and-drop, full-row selection and two-click activation.
inline constexpr std::uint32_t kPageListExtendedStyle = 0x10 | 0x20 | 0x80;

// Adds show-selection-always to a list's window style.
void keepSelectionVisible(window::WindowHandle list);

// The pages' list set-up: the extended style, then the columns, left-aligned and each
// `width` pixels wide.
void setUpColumns(window::WindowHandle list, const QStringList& columns, int width);

// Fills a list with the archive's records, or with those whose value is `value` (as
// "Object[@NumericEquivalent = value]" selects them), one row each in document order: the
// word, then the sent flag ("0" or "-1"), the note, the value and, with `withCypher`, the
// cypher. Texts go in whole; the list shows them as text. An empty list gets the records
// as a row source, read as rows are shown; rows already there stay below the new ones.
void fillRecordList(window::WindowHandle list, IXDatabase& archive,
                    std::optional<std::int32_t> value, bool withCypher);

// The first selected row and its first cell, searched from the top.
struct SelectedRow {
    int row;
    QString text;
};
// Without a selection, the "Export Warning" box (owned by the list) and nullopt.
std::optional<SelectedRow> selectedRowOrWarn(window::WindowHandle list);

// The query for the record behind a row of a list filled with the cypher column: of the
// archive's records with the row's word, value (as the archive reads it), cypher and note,
// the one at the row's place among the identical rows above it. So a word archived under two
// cyphers, or imported twice, is addressed row by row, never by the first record that shares its
// word.
QString rowRecordQuery(window::WindowHandle list, IXDatabase& archive, int row);

} // namespace dv
