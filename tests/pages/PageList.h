#pragma once

#include "platform/window/ListView.h"

#include <QStringList>
#include <vector>

// A page's list view: the window system's list-view model under a handle of its own, as
// the host gives a content page, and what the page objects left in it.
class PageList {
public:
    PageList()
        : m_handle(window::handleOf(&m_model)) {}

    window::WindowHandle handle() const { return m_handle; }
    // The handle as a script passes it.
    std::int32_t id() const { return std::int32_t(m_handle); }
    window::ListViewModel& model() { return m_model; }

    // A click on a row, as the view reports it.
    void select(int row) { m_model.setSelectedRow(row); }

    std::uint32_t style() const { return window::style(m_handle).value_or(0); }
    std::uint32_t extendedStyle() const { return m_model.extendedStyle(); }
    QStringList columnTexts() const {
        QStringList out;
        for (int i = 0; i < m_model.columnCount(); ++i)
            out << m_model.column(i).text;
        return out;
    }
    std::vector<int> columnWidths() const {
        std::vector<int> out;
        for (int i = 0; i < m_model.columnCount(); ++i)
            out.push_back(m_model.column(i).width);
        return out;
    }
    // Every row's cells, as many as the list has columns.
    std::vector<QStringList> rows() const {
        std::vector<QStringList> out;
        for (int r = 0; r < m_model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < std::max(1, m_model.columnCount()); ++c)
                cells << m_model.text(r, c);
            out.push_back(cells);
        }
        return out;
    }
    QStringList firstCells() const {
        QStringList out;
        for (int r = 0; r < m_model.rowCount(); ++r)
            out << m_model.text(r, 0);
        return out;
    }

private:
    window::ListViewModel m_model;
    window::WindowHandle m_handle;
};
