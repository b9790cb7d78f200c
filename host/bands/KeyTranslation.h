#pragma once

#include "platform/browser/KeyMessage.h"

class QKeyEvent;

namespace host {

// The platform virtual key of a Qt key; 0 for keys a band has no code for.
std::uint32_t virtualKeyOf(int qtKey);

// The key message that a Qt key press or release of the widget `target` stands for.
browser::KeyMessage keyMessageOf(const QKeyEvent& event, window::WindowHandle target);

} // namespace host
