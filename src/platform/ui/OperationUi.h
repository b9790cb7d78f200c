#pragma once

#include "UiServices.h"

#include <variant>
#include <vector>

namespace ui {

// Where an operation of a store meets the user, made once at the top of the operation.
// While the operation works under the store's lock, where a nested event loop must not
// run, it only gathers what it has to tell (message boxes, messages to the toolbar);
// finish() shows and posts them in order once the store is left. A modal dialog runs at
// once and belongs between the operation's steps, never inside one. Everything reaches the
// process's UI services only here, so tests answer it like any other dialog.
class OperationUi {
public:
    OperationUi() = default;
    OperationUi(const OperationUi&) = delete;
    OperationUi& operator=(const OperationUi&) = delete;

    // Shown by finish().
    void tell(MessageBox box) { m_pending.emplace_back(std::move(box)); }
    // Posted by finish(), after the boxes told before it.
    void post(PostedMessage message) { m_pending.emplace_back(message); }
    // Runs dialog now and returns the id of the button that closed it.
    int runModal(DialogModel& dialog, WindowHandle owner = 0);

    // Shows and posts what was gathered, then passes the operation's status on:
    // `return ui.finish(hr);`.
    template <class Status> Status finish(Status status) {
        deliver();
        return status;
    }

private:
    void deliver();

    std::vector<std::variant<MessageBox, PostedMessage>> m_pending;
};

} // namespace ui
