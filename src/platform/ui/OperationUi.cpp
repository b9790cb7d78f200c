#include "OperationUi.h"

namespace ui {

int OperationUi::runModal(DialogModel& dialog, WindowHandle owner) {
    return services().runModal(dialog, owner);
}

void OperationUi::deliver() {
    // Taken first: a box's event loop may run another operation that has its own.
    std::vector<std::variant<MessageBox, PostedMessage>> pending;
    pending.swap(m_pending);
    UiServices& ui = services();
    for (const auto& item : pending) {
        if (const auto* box = std::get_if<MessageBox>(&item))
            ui.messageBox(*box);
        else
            ui.postToToolbar(std::get<PostedMessage>(item));
    }
}

} // namespace ui
