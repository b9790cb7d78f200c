#pragma once

#include "platform/window/WindowHandle.h"

#include <QtCore/qnamespace.h>
#include <cstdint>

namespace browser {

// What happened to a key.
enum class KeyMessageKind : std::uint32_t { KeyDown, KeyUp, Char };

// The platform's virtual-key codes of the keys a band looks at; letters and digits are
// their upper-case ASCII codes.
namespace vk {
inline constexpr std::uint32_t Back = 0x08;
inline constexpr std::uint32_t Tab = 0x09;
inline constexpr std::uint32_t Return = 0x0D;
inline constexpr std::uint32_t Escape = 0x1B;
inline constexpr std::uint32_t Space = 0x20;
inline constexpr std::uint32_t End = 0x23;
inline constexpr std::uint32_t Home = 0x24;
inline constexpr std::uint32_t Left = 0x25;
inline constexpr std::uint32_t Up = 0x26;
inline constexpr std::uint32_t Right = 0x27;
inline constexpr std::uint32_t Down = 0x28;
inline constexpr std::uint32_t Delete = 0x2E;
inline constexpr std::uint32_t F1 = 0x70;
} // namespace vk

// A key message as the host hands it to a band's TranslateAcceleratorIO: the window that
// would receive it, the kind, the virtual key (for Char: the character's code) and the
// modifiers held.
struct KeyMessage {
    window::WindowHandle target = 0;
    KeyMessageKind kind = KeyMessageKind::KeyDown;
    std::uint32_t virtualKey = 0;
    Qt::KeyboardModifiers modifiers;
};

} // namespace browser
