#pragma once

#include "platform/window/Export.h"
#include "platform/window/WindowHandle.h"

#include <cstdint>
#include <functional>
#include <optional>

class QObject;
class QWidget;

// The process's window manager: hands out handles for widgets and other objects, finds
// them again, and delivers messages to them. An unknown or stale handle finds nothing:
// every operation on it does nothing and reports failure. Windows live in the
// application's thread and are used from it; the table itself is locked.
namespace window {

using Message = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// What a window does with the messages sent or posted to its handle.
class DV_WINDOW_EXPORT MessageTarget {
public:
    virtual ~MessageTarget();
    virtual LResult handleMessage(WindowHandle self, Message message, WParam wParam,
                                  LParam lParam) = 0;
};

using MessageHandler = std::function<LResult(Message, WParam, LParam)>;

// The handle of an object, issued on first request and released when the object is
// destroyed. Null gives kNoWindow.
DV_WINDOW_EXPORT WindowHandle handleOf(QObject* object);
DV_WINDOW_EXPORT WindowHandle handleOf(QWidget* widget);

// The object or widget behind a handle; null when the handle names no live window (or,
// for widgetOf, a window that is not a widget).
DV_WINDOW_EXPORT QObject* objectOf(WindowHandle handle);
DV_WINDOW_EXPORT QWidget* widgetOf(WindowHandle handle);

// Whether the handle names a live window.
DV_WINDOW_EXPORT bool isWindow(WindowHandle handle);

// Releases a handle before its object goes; later lookups of it find nothing.
DV_WINDOW_EXPORT bool release(WindowHandle handle);

// Who receives the window's messages. The target must outlive the window's handle (it is
// usually the window itself); null removes it. False for an unknown handle.
DV_WINDOW_EXPORT bool setMessageTarget(WindowHandle handle, MessageTarget* target);
DV_WINDOW_EXPORT bool setMessageHandler(WindowHandle handle, MessageHandler handler);

// Queues a message to the window through the event loop of the application's thread.
// Messages to one window arrive in the order posted; one whose window is gone, or has
// no receiver, by then is dropped. False when the handle names no live window or there
// is no application.
DV_WINDOW_EXPORT bool post(WindowHandle handle, Message message, WParam wParam = 0,
                           LParam lParam = 0);

// Delivers a message at once and gives the receiver's result; nothing when the handle
// names no live window or the window has no receiver.
DV_WINDOW_EXPORT std::optional<LResult> send(WindowHandle handle, Message message,
                                             WParam wParam = 0, LParam lParam = 0);

// The window style (the window's GWL_STYLE long, e.g. LVS_SHOWSELALWAYS); a list view
// keeps it in its model. Nothing for a handle that names no live window.
DV_WINDOW_EXPORT std::optional<std::uint32_t> style(WindowHandle handle);
DV_WINDOW_EXPORT bool setStyle(WindowHandle handle, std::uint32_t style);

// How many handles are live (for tests and leak checks).
DV_WINDOW_EXPORT int liveHandleCount();

} // namespace window

namespace window::testing {
// Where the handle counter stands, so tests can make it wrap.
DV_WINDOW_EXPORT void setNextHandle(WindowHandle next);
} // namespace window::testing
