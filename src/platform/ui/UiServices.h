#pragma once

#include "platform/window/WindowHandle.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <optional>

namespace ui {

// A window of the window system; 0 is no window.
using WindowHandle = window::WindowHandle;

enum class Icon { None, Exclamation, Information, Error, Question };

// The beeps the system sounds: the warning beep (0x30) and the plain exclamation beep.
enum class Beep : std::uint32_t { Warning = 0x30, Exclamation = 0xFFFFFFFF };

// Window messages posted to the toolbar window.
inline constexpr unsigned kCypherListMessage = 3025; // WM_USER + 2001
inline constexpr unsigned kUploadModeMessage = 3026; // WM_USER + 2002

struct MessageBox {
    QString text;
    QString caption;
    Icon icon = Icon::None;
    WindowHandle owner = 0;
};

struct FileDialog {
    QString title;
    // Filter name and pattern, e.g. "Text Files" and "*.txt".
    QString filterName;
    QString filterPattern;
    bool mustExist = true;
    WindowHandle owner = 0;
    // Where the dialog opens; empty for the dialog's own choice.
    QString folder;
};

struct PostedMessage {
    unsigned message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
    friend bool operator==(const PostedMessage&, const PostedMessage&) = default;
};

// A modal dialog's logic, shown by whichever UI services are in force. Each kind of
// dialog names its template id so that a view can be found for it.
class DialogModel {
public:
    virtual ~DialogModel() = default;
    virtual int templateId() const = 0;
};

// Dialog results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// What the window system gives the system. Every store, dialog model and command goes
// through this one interface so that tests can answer and record what a user would see.
class UiServices {
public:
    virtual ~UiServices() = default;

    // Shows a message box with a single OK button and waits for it.
    virtual void messageBox(const MessageBox& box) = 0;
    virtual void beep(Beep kind) = 0;
    // The hourglass on and off; calls nest.
    virtual void pushWaitCursor() = 0;
    virtual void popWaitCursor() = 0;
    // The chosen path, or nullopt when the user cancels.
    virtual std::optional<QString> openFileName(const FileDialog& dialog) = 0;
    virtual std::optional<QString> saveFileName(const FileDialog& dialog) = 0;
    // Runs a modal dialog and returns the id of the button that closed it.
    virtual int runModal(DialogModel& dialog, WindowHandle owner) = 0;
    // Posts a message to the process's toolbar window; dropped when there is none.
    virtual void postToToolbar(const PostedMessage& message) = 0;
};

// The process's toolbar window: set when a toolbar window is created, so the toolbar
// created last receives the posted messages; never cleared.
WindowHandle toolbarWindow();
void setToolbarWindow(WindowHandle toolbar);

// The UI services of this process. Until some are installed, the console ones.
UiServices& services();
// Installs the process's UI services and returns the previous ones.
std::unique_ptr<UiServices> setServices(std::unique_ptr<UiServices> s);

// Shows the hourglass for a scope.
class WaitCursor {
public:
    WaitCursor()
        : WaitCursor(services()) {}
    // On the given services (a caller that brings its own, as a client of the library).
    explicit WaitCursor(UiServices& on)
        : m_on(on) {
        m_on.pushWaitCursor();
    }
    ~WaitCursor() { m_on.popWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    UiServices& m_on;
};

} // namespace ui
