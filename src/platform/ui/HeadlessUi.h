#pragma once

#include "UiServices.h"

#include <deque>
#include <functional>
#include <vector>

namespace ui {

// UI services for tests: queue the answers to the next file dialogs and modal dialogs,
// and read back everything that was shown, beeped, posted or asked.
class HeadlessUi : public UiServices {
public:
    // Answers the next modal dialog: receives its model, returns the closing button id.
    using DialogAnswer = std::function<int(DialogModel&)>;

    void messageBox(const MessageBox& box) override { messages.push_back(box); }
    void beep(Beep kind) override { beeps.push_back(kind); }
    void pushWaitCursor() override;
    void popWaitCursor() override { --waitDepth; }
    std::optional<QString> openFileName(const FileDialog& dialog) override;
    std::optional<QString> saveFileName(const FileDialog& dialog) override;
    int runModal(DialogModel& dialog, WindowHandle owner) override;
    void postToToolbar(const PostedMessage& message) override { posted.push_back(message); }

    // Test hooks: the next answers, in order. A dialog with no queued answer is cancelled.
    std::deque<std::optional<QString>> nextFileNames;
    std::deque<DialogAnswer> nextDialogs;

    // What happened, in order.
    std::vector<MessageBox> messages;
    std::vector<Beep> beeps;
    std::vector<FileDialog> fileDialogs;
    std::vector<int> dialogsShown;
    std::vector<PostedMessage> posted;
    int waitDepth = 0;
    int waitCursorShown = 0;

private:
    std::optional<QString> nextFile(const FileDialog& dialog);
};

// Installs a HeadlessUi for the life of a test and restores the previous services.
class ScopedHeadlessUi {
public:
    ScopedHeadlessUi();
    ~ScopedHeadlessUi();
    HeadlessUi* operator->() { return m_ui; }
    HeadlessUi& operator*() { return *m_ui; }

private:
    HeadlessUi* m_ui;
    std::unique_ptr<UiServices> m_previous;
};

} // namespace ui
