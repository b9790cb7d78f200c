/*
 * Keeps a list view's contents in plain containers, so that code written against dv::ListView can
 * run without a window. Each model enters itself in a static map under its handle, and the
 * resolver given to dv looks handles up there. Inserting and deleting rows also moves the single
 * selected index, so it stays on the same row.
 */
#pragma once

#include "pages/ListView.h"

#include <QStringList>
#include <map>
#include <vector>

// The list-view control's state as the pages leave it: columns, rows, selection, styles.
// Registered under a handle for the page objects to find, as a page's list is.
class ListViewModel : public dv::ListView {
public:
    struct Column {
        QString text;
        int width = 0;
    };

    // The map holds one bare pointer per handle, so live models need distinct handles. The
    // resolver captures nothing and returns null for a handle no longer registered.
    explicit ListViewModel(std::uint32_t handle)
        : m_handle(handle) {
        registry()[handle] = this;
        dv::setListViewResolver([](std::uint32_t h) -> dv::ListView* {
            auto it = registry().find(h);
            return it == registry().end() ? nullptr : it->second;
        });
    }
    ~ListViewModel() override { registry().erase(m_handle); }

    void addStyle(std::uint32_t s) override { style |= s; }
    void setExtendedStyle(std::uint32_t mask, std::uint32_t s) override {
        // Only bits in the mask change: 0x30 with mask 0x10 and value 0x80 becomes 0x20.
        extendedStyle = (extendedStyle & ~mask) | (s & mask);
    }
    int insertColumn(int index, const QString& text) override {
        index = std::clamp(index, 0, int(columns.size()));
        columns.insert(columns.begin() + index, Column{text, 0});
        return index;
    }
    void setColumnWidth(int index, int pixels) override {
        if (index >= 0 && index < int(columns.size()))
            columns[index].width = pixels;
    }
    int insertItem(int row, const QString& text) override {
        row = std::clamp(row, 0, int(rows.size()));
        rows.insert(rows.begin() + row, QStringList{text});
        // An insertion at or above the selected row pushes it down: selected 1, insert at 0, gives
        // 2. No selection (-1) stays -1, as row is at least 0.
        if (selected >= row)
            ++selected;
        return row;
    }
    void setItemText(int row, int column, const QString& text) override {
        if (row < 0 || row >= int(rows.size()) || column < 0)
            return;
        QStringList& cells = rows[row];
        // Fills the gap with empty cells: writing column 3 of a one-cell row first adds three.
        while (cells.size() <= column)
            cells << QString();
        cells[column] = text;
    }
    QString itemText(int row, int column) const override {
        if (row < 0 || row >= int(rows.size()))
            return {};
        return rows[row].value(column);
    }
    int nextSelected(int after) const override {
        return selected > after && selected < int(rows.size()) ? selected : -1;
    }
    void deleteItem(int row) override {
        if (row < 0 || row >= int(rows.size()))
            return;
        rows.erase(rows.begin() + row);
        // Deleting the selected row clears the selection; deleting row 1 while 3 is selected
        // leaves 2.
        if (selected == row)
            selected = -1;
        else if (selected > row)
            --selected;
    }
    void deleteAllItems() override {
        rows.clear();
        selected = -1;
    }

    QStringList columnTexts() const {
        QStringList out;
        for (const Column& c : columns)
            out << c.text;
        return out;
    }
    QStringList firstCells() const {
        QStringList out;
        for (const QStringList& r : rows)
            out << r.value(0);
        return out;
    }

    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    std::vector<Column> columns;
    std::vector<QStringList> rows;
    int selected = -1;

private:
    static std::map<std::uint32_t, ListViewModel*>& registry() {
        static std::map<std::uint32_t, ListViewModel*> r;
        return r;
    }
    std::uint32_t m_handle;
};
