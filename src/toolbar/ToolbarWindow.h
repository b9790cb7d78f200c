#pragma once

#include "ToolbarController.h"
#include "ToolbarView.h"

#include <QRect>
#include <functional>
#include <memory>

namespace dv {

// The toolbar as the band knows it: the window's messages, routed to its view (widgets,
// layout, menu, boxes) and its controller (the commands and the cypher list). The object
// exists before its window (create) and may outlive it.
class ToolbarWindow {
public:
    ToolbarWindow();
    ~ToolbarWindow();
    ToolbarWindow(const ToolbarWindow&) = delete;
    ToolbarWindow& operator=(const ToolbarWindow&) = delete;

    // The creation message: builds the toolbar window as a child of parent over rect.
    void create(QWidget* parent, const QRect& rect);
    // Where the toolbar's buttons send their commands and notifications: the window the
    // toolbar was created in. Until set, its own handling.
    using MessageSink = std::function<qintptr(unsigned, quintptr, qintptr)>;
    void setMessageSink(MessageSink sink) { m_sink = std::move(sink); }
    // The band's FocusChange, called when the text box or value box gains the focus.
    void setFocusReport(std::function<void(bool)> report) { m_focusReport = std::move(report); }

    // The window's message handling, in the toolbar's order; *handled tells whether an
    // entry took the message.
    qintptr handleMessage(unsigned message, quintptr wParam, qintptr lParam, bool* handled);
    // Sends a message to the sink, as the platform's toolbar control does.
    qintptr sendToSink(unsigned message, quintptr wParam, qintptr lParam);

    ToolbarView& view() { return m_view; }
    const ToolbarView& view() const { return m_view; }
    ToolbarController& controller() { return m_controller; }
    const ToolbarController& controller() const { return m_controller; }

    // The view's window and controls, as the band and its host reach them.
    QWidget* window() const { return m_view.window(); }
    QToolButton* button(int index) const { return m_view.button(index); }
    CypherTextBox* textBox() const { return m_view.textBox(); }
    LogoDropDown* dropDown() const { return m_view.dropDown(); }
    ValueBox* valueBox() const { return m_view.valueBox(); }
    CypherTypesList* cypherList() const { return m_view.cypherList(); }

    // Holds browser (or none) for the commands and hands it to the carrier.
    void setBrowser(browser::IWebBrowser2* browser) { m_controller.setBrowser(browser); }
    browser::IWebBrowser2* browser() const { return m_controller.browser(); }

    // Puts beside each item of the cypher list the text box's value under that cypher.
    void showValuesInList();
    // The text box's value under every cypher, one line each; empty for an empty text box.
    QString valuesToolTip() const;

private:
    // The cypher-list message: the list rebuilt from the store, item 0 selected.
    void refreshCypherList();

    // Declared first: the controller reaches the view from its first to its last day.
    ToolbarView m_view;
    ToolbarController m_controller{m_view};
    // Follows the cypher database's file, whoever changes it.
    std::unique_ptr<QObject> m_cypherWatch;
    MessageSink m_sink;
    std::function<void(bool)> m_focusReport;
};

} // namespace dv
