#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace dv {

// The list-view control's operations that the pages use, as the common-control messages
// offer them. Texts go in and come out whole: the control shows them as text, never as
// markup, and no cell buffer bounds them.
class ListView {
public:
    virtual ~ListView() = default;

    // Adds bits to the window style (show-selection-always).
    virtual void addStyle(std::uint32_t style) = 0;
    virtual void setExtendedStyle(std::uint32_t mask, std::uint32_t style) = 0;
    virtual int insertColumn(int index, const QString& text) = 0;
    virtual void setColumnWidth(int index, int pixels) = 0;
    // Inserts a row with its first cell; returns the row it landed at, -1 on failure.
    virtual int insertItem(int row, const QString& text) = 0;
    virtual void setItemText(int row, int column, const QString& text) = 0;
    virtual QString itemText(int row, int column) const = 0;
    // The first selected row after `after` (-1 searches from the top); -1 when none.
    virtual int nextSelected(int after) const = 0;
    virtual void deleteItem(int row) = 0;
    virtual void deleteAllItems() = 0;
};

// List-view styles the pages set.
inline constexpr std::uint32_t kShowSelectionAlways = 0x0008;
// Header drag-and-drop, full-row selection and two-click activation.
inline constexpr std::uint32_t kPageListExtendedStyle = 0x10 | 0x20 | 0x80;

// Finds the list view behind a window handle; null for an unknown or stale handle.
using ListViewResolver = std::function<ListView*(std::uint32_t handle)>;
void setListViewResolver(ListViewResolver resolver);
ListView* listViewOf(std::uint32_t handle);

} // namespace dv
