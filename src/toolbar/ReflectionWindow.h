#pragma once

#include "ToolbarWindow.h"
#include "platform/window/Window.h"

#include <QPointer>

namespace dv {

// The band's hidden window: its creation creates the toolbar window inside it, and every
// other message it receives goes to the toolbar's handling, also after the host moved the
// toolbar window into its band area.
class ReflectionWindow {
public:
    ReflectionWindow() = default;
    ~ReflectionWindow();
    ReflectionWindow(const ReflectionWindow&) = delete;
    ReflectionWindow& operator=(const ReflectionWindow&) = delete;

    // Creates the window, not visible, as a child of parent over rect.
    void create(QWidget* parent, const QRect& rect);
    // Hands a message to the toolbar's handling.
    window::LResult handleMessage(window::Message message, window::WParam wParam,
                                  window::LParam lParam);

    QWidget* window() const { return m_window.data(); }
    ToolbarWindow& toolbar() { return m_toolbar; }
    const ToolbarWindow& toolbar() const { return m_toolbar; }

private:
    ToolbarWindow m_toolbar;
    QPointer<QWidget> m_window;
};

} // namespace dv
