/*
 * Turns Qt key events into the key messages a band understands: keyMessageOf() takes the code from
 * virtualKeyOf() and adds target, direction and modifiers. A key without a code still yields a
 * message, with virtual key 0, so a caller that wants to drop such keys must look at that field.
 */
#include "KeyTranslation.h"

#include <QKeyEvent>

namespace host {

std::uint32_t virtualKeyOf(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<std::uint32_t>(qtKey); // Qt's codes are the ASCII upper case too
    // Both ranges run without gaps, so the offset carries over: Key_F5 lies 4 past Key_F1 and
    // gives vk::F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return browser::vk::F1 + static_cast<std::uint32_t>(qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return browser::vk::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab arrives as its own key; the modifier tells them apart
        return browser::vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return browser::vk::Return;
    case Qt::Key_Escape:
        return browser::vk::Escape;
    case Qt::Key_Space:
        return browser::vk::Space;
    case Qt::Key_End:
        return browser::vk::End;
    case Qt::Key_Home:
        return browser::vk::Home;
    case Qt::Key_Left:
        return browser::vk::Left;
    case Qt::Key_Up:
        return browser::vk::Up;
    case Qt::Key_Right:
        return browser::vk::Right;
    case Qt::Key_Down:
        return browser::vk::Down;
    case Qt::Key_Delete:
        return browser::vk::Delete;
    default:
        return 0;
    }
}

browser::KeyMessage keyMessageOf(const QKeyEvent& event, window::WindowHandle target) {
    browser::KeyMessage message;
    message.target = target;
    // Any event type other than KeyRelease, not just KeyPress, counts as a key going down.
    message.kind = event.type() == QEvent::KeyRelease ? browser::KeyMessageKind::KeyUp
                                                      : browser::KeyMessageKind::KeyDown;
    message.virtualKey = virtualKeyOf(event.key());
    message.modifiers = event.modifiers();
    return message;
}

} // namespace host
