#pragma once

#include "UiServices.h"

#include <cstdio>

namespace ui {

// For processes without windows: a message box becomes a line on standard error with its
// caption, dialogs are cancelled, and posted messages go nowhere.
class ConsoleUi : public UiServices {
public:
    explicit ConsoleUi(std::FILE* out = stderr)
        : m_out(out) {}
    void messageBox(const MessageBox& box) override;
    void beep(Beep) override {}
    void pushWaitCursor() override {}
    void popWaitCursor() override {}
    std::optional<QString> openFileName(const FileDialog&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const FileDialog&) override { return std::nullopt; }
    int runModal(DialogModel&, WindowHandle) override { return kIdCancel; }
    void postToToolbar(const PostedMessage&) override {}

private:
    std::FILE* m_out;
};

} // namespace ui
