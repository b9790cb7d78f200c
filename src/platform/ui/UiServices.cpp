/*
 * Keeps the process's one set of UI services and its toolbar handle, and defines parts of the
 * console and headless services. services() builds the console ones when none are installed, and
 * setServices() swaps in others. The headless ones show nothing: they record what was asked and
 * take their answers from queues filled beforehand.
 */
#include "ConsoleUi.h"
#include "HeadlessUi.h"

#include <atomic>

namespace ui {

namespace {
std::unique_ptr<UiServices>& current() {
    static std::unique_ptr<UiServices> s;
    return s;
}
} // namespace

UiServices& services() {
    auto& s = current();
    if (!s)
        s = std::make_unique<ConsoleUi>();
    return *s;
}

namespace {
std::atomic<WindowHandle> g_toolbarWindow{0};
}

WindowHandle toolbarWindow() {
    return g_toolbarWindow;
}
void setToolbarWindow(WindowHandle toolbar) {
    g_toolbarWindow = toolbar;
}

std::unique_ptr<UiServices> setServices(std::unique_ptr<UiServices> s) {
    // After the swap s holds the former services, null if there were none; installing null lets
    // the next services() build console ones again.
    std::swap(current(), s);
    return s;
}

void ConsoleUi::messageBox(const MessageBox& box) {
    const QByteArray line = (box.caption + QStringLiteral(": ") + box.text).toUtf8();
    std::fprintf(m_out, "%s\n", line.constData());
    std::fflush(m_out);
}

void HeadlessUi::pushWaitCursor() {
    ++waitDepth;
    ++waitCursorShown;
}

std::optional<QString> HeadlessUi::nextFile(const FileDialog& dialog) {
    fileDialogs.push_back(dialog);
    if (nextFileNames.empty())
        return std::nullopt;
    auto answer = nextFileNames.front();
    nextFileNames.pop_front();
    return answer;
}

std::optional<QString> HeadlessUi::openFileName(const FileDialog& dialog) {
    return nextFile(dialog);
}
std::optional<QString> HeadlessUi::saveFileName(const FileDialog& dialog) {
    return nextFile(dialog);
}

int HeadlessUi::runModal(DialogModel& dialog, WindowHandle) {
    dialogsShown.push_back(dialog.templateId());
    if (nextDialogs.empty())
        return kIdCancel;
    // Taken off the queue before it runs, so a dialog opened by the answer itself gets the next
    // one.
    DialogAnswer answer = std::move(nextDialogs.front());
    nextDialogs.pop_front();
    return answer(dialog);
}

ScopedHeadlessUi::ScopedHeadlessUi() {
    auto ui = std::make_unique<HeadlessUi>();
    m_ui = ui.get();
    m_previous = setServices(std::move(ui));
}

ScopedHeadlessUi::~ScopedHeadlessUi() {
    // Puts back what was in force before, so nested scopes must end in reverse order.
    setServices(std::move(m_previous));
}

} // namespace ui
