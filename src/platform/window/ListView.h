#pragma once

#include "platform/window/ListViewModel.h"
#include "platform/window/Window.h"

#include <QString>
#include <optional>
#include <span>

// The list-view control's operations by handle, as page objects call them. Each fails
// (false or -1) when the handle names no live list view or an index is out of range.
namespace window::listView {

// The list view behind a handle; null for any other handle.
DV_WINDOW_EXPORT ListViewModel* modelOf(WindowHandle handle);

// LVM_GETEXTENDEDLISTVIEWSTYLE.
DV_WINDOW_EXPORT std::optional<std::uint32_t> extendedStyle(WindowHandle handle);
// LVM_SETEXTENDEDLISTVIEWSTYLE: changes the bits of mask (all when 0) to value's; gives
// the previous extended style.
DV_WINDOW_EXPORT std::optional<std::uint32_t>
setExtendedStyle(WindowHandle handle, std::uint32_t mask, std::uint32_t value);
// LVM_INSERTCOLUMN: gives the new column's index.
DV_WINDOW_EXPORT int insertColumn(WindowHandle handle, int index, const QString& text,
                                  ColumnAlignment alignment, int width);
// LVM_SETCOLUMNWIDTH.
DV_WINDOW_EXPORT bool setColumnWidth(WindowHandle handle, int column, int width);
// LVM_INSERTITEM: gives the index used (past the end appends).
DV_WINDOW_EXPORT int insertItem(WindowHandle handle, int index, const QString& text);
// LVM_SETITEMTEXT: sub 0 is the item, others its sub-items.
DV_WINDOW_EXPORT bool setItemText(WindowHandle handle, int item, int sub, const QString& text);
// LVM_GETITEMTEXT: copies the text into buffer, truncated to fit and always terminated
// (never splitting a surrogate pair); gives the characters copied without the
// terminator, -1 on failure.
DV_WINDOW_EXPORT int itemText(WindowHandle handle, int item, int sub, std::span<char16_t> buffer);
DV_WINDOW_EXPORT std::optional<QString> itemText(WindowHandle handle, int item, int sub);
// LVM_GETNEXTITEM with LVNI_ALL or LVNI_SELECTED, from -1 for the top.
DV_WINDOW_EXPORT int nextItem(WindowHandle handle, int start, std::uint32_t flags);
// LVM_DELETEITEM.
DV_WINDOW_EXPORT bool deleteItem(WindowHandle handle, int item);
// LVM_DELETEALLITEMS.
DV_WINDOW_EXPORT bool deleteAllItems(WindowHandle handle);
// The owner-data form of LVM_SETITEMCOUNT: the list's rows become source's, read from it
// as they are shown (see RowSource).
DV_WINDOW_EXPORT bool setItemSource(WindowHandle handle, std::shared_ptr<const RowSource> source);
// LVM_GETITEMCOUNT; -1 for a handle that is no list view.
DV_WINDOW_EXPORT int itemCount(WindowHandle handle);

} // namespace window::listView
