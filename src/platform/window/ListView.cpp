/*
 * Carries list-view calls made by handle to the ListViewModel behind it. The calls look the model
 * up afresh through modelOf(), so nothing here keeps a model alive between calls, and a handle
 * that leads to no list gives the call's failure value. Index checks are left to the model, except
 * that reading a text checks the cell here first.
 */
#include "platform/window/ListView.h"

#include <algorithm>

namespace window::listView {

ListViewModel* modelOf(WindowHandle handle) {
    // qobject_cast gives null both for a null object and for one of another class.
    return qobject_cast<ListViewModel*>(objectOf(handle));
}

std::optional<std::uint32_t> extendedStyle(WindowHandle handle) {
    if (auto* m = modelOf(handle))
        return m->extendedStyle();
    return std::nullopt;
}

std::optional<std::uint32_t> setExtendedStyle(WindowHandle handle, std::uint32_t mask,
                                              std::uint32_t value) {
    if (auto* m = modelOf(handle))
        return m->setExtendedStyle(mask, value);
    return std::nullopt;
}

int insertColumn(WindowHandle handle, int index, const QString& text, ColumnAlignment alignment,
                 int width) {
    auto* m = modelOf(handle);
    return m ? m->insertColumn(index, text, alignment, width) : -1;
}

bool setColumnWidth(WindowHandle handle, int column, int width) {
    auto* m = modelOf(handle);
    return m && m->setColumnWidth(column, width);
}

int insertItem(WindowHandle handle, int index, const QString& text) {
    auto* m = modelOf(handle);
    return m ? m->insertRow(index, text) : -1;
}

bool setItemText(WindowHandle handle, int item, int sub, const QString& text) {
    auto* m = modelOf(handle);
    return m && m->setText(item, sub, text);
}

std::optional<QString> itemText(WindowHandle handle, int item, int sub) {
    auto* m = modelOf(handle);
    // Must come before the read, since text() indexes the rows without a check of its own.
    if (!m || !m->isValidCell(item, sub))
        return std::nullopt;
    return m->text(item, sub);
}

int itemText(WindowHandle handle, int item, int sub, std::span<char16_t> buffer) {
    const std::optional<QString> text = itemText(handle, item, sub);
    if (!text)
        return -1;
    // With no room even for the terminator nothing is written; 0, unlike -1, still says that the
    // cell exists.
    if (buffer.empty())
        return 0;
    // One place is kept for the terminator: 5 characters into a buffer of 4 copy 3, or 2 if the
    // third is the first half of a pair.
    qsizetype n = std::min<qsizetype>(text->size(), qsizetype(buffer.size()) - 1);
    // Half a surrogate pair is no character.
    if (n > 0 && n < text->size() && text->at(n - 1).isHighSurrogate())
        --n;
    std::copy_n(reinterpret_cast<const char16_t*>(text->utf16()), n, buffer.begin());
    buffer[std::size_t(n)] = u'\0';
    return int(n);
}

int nextItem(WindowHandle handle, int start, std::uint32_t flags) {
    auto* m = modelOf(handle);
    return m ? m->nextRow(start, flags) : -1;
}

bool deleteItem(WindowHandle handle, int item) {
    auto* m = modelOf(handle);
    return m && m->removeRow(item);
}

bool deleteAllItems(WindowHandle handle) {
    auto* m = modelOf(handle);
    if (!m)
        return false;
    // Columns and styles stay; the rows, their source and the selection go.
    m->clear();
    return true;
}

bool setItemSource(WindowHandle handle, std::shared_ptr<const RowSource> source) {
    auto* m = modelOf(handle);
    if (!m)
        return false;
    m->setRows(std::move(source));
    return true;
}

int itemCount(WindowHandle handle) {
    auto* m = modelOf(handle);
    return m ? m->rowCount() : -1;
}

} // namespace window::listView
