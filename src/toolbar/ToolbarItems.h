#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>

namespace dv {

// Window messages the toolbar handles, with the platform's numbers.
namespace wm {
inline constexpr unsigned Create = 0x0001;
inline constexpr unsigned Size = 0x0005;
inline constexpr unsigned Notify = 0x004E;
inline constexpr unsigned KeyDown = 0x0100;
inline constexpr unsigned KeyUp = 0x0101;
inline constexpr unsigned Command = 0x0111;
} // namespace wm

// The notification code of an edit box that gained the input focus.
inline constexpr unsigned kEditSetFocus = 0x0100;
// The toolbar's drop-down notification (TBN_FIRST - 10).
inline constexpr unsigned kToolbarDropDown = 0u - 700u - 10u;

// A command message's first parameter: the command id and its notification code.
constexpr quintptr commandParam(int id, unsigned code = 0) {
    return quintptr(unsigned(id) & 0xFFFFu) | (quintptr(code & 0xFFFFu) << 16);
}
constexpr int commandId(quintptr wParam) {
    return int(wParam & 0xFFFFu);
}
constexpr unsigned commandCode(quintptr wParam) {
    return unsigned((wParam >> 16) & 0xFFFFu);
}

// What a notification message's second parameter points to.
struct ToolbarNotify {
    quintptr from = 0;
    int idFrom = 0;
    unsigned code = 0;
    // The item (its command id) the notification is about.
    int item = 0;
};

// Command ids of the buttons and of the menu.
namespace cmd {
inline constexpr int ComputeValue = 102;
inline constexpr int OmbrelResearch = 103;
inline constexpr int AddWord = 105;
inline constexpr int ListIdentical = 106;
inline constexpr int Info = 32769;
inline constexpr int Cyphers = 233;
inline constexpr int ArchivedWords = 234;
inline constexpr int Upload = 235;
inline constexpr int Description = 236;
inline constexpr int Preferences = 32771;
} // namespace cmd

// Button states and styles, as the toolbar control numbers them.
namespace tb {
inline constexpr std::uint8_t Enabled = 0x04;
inline constexpr std::uint8_t Indeterminate = 0x10;
inline constexpr std::uint8_t Wrap = 0x20;
inline constexpr std::uint8_t Separator = 0x01;
inline constexpr std::uint8_t AutoSize = 0x10;
inline constexpr std::uint8_t ShowText = 0x40;
inline constexpr std::uint8_t WholeDropDown = 0x80;
} // namespace tb

// One of the toolbar's nine items: a button with an image, or a separator whose width
// leaves room for a control.
struct ToolbarItem {
    int image;          // image index; -1 for a separator
    int separatorWidth; // 0 for a button
    int command;
    std::uint8_t state;
    std::uint8_t style;
    const char* label; // null for a separator
    int bitmap;
    int mask;
};

inline constexpr std::array<ToolbarItem, 9> kToolbarItems{{
    {0, 0, cmd::OmbrelResearch, tb::Enabled, tb::WholeDropDown | tb::ShowText | tb::AutoSize,
     "Ombrel Research", 222, 238},
    {1, 0, cmd::ComputeValue, tb::Enabled, tb::AutoSize, "Compute Value", 246, 249},
    {-1, 25, 0, tb::Indeterminate, tb::Separator, nullptr, 0, 0},
    {-1, 5, 0, tb::Indeterminate, tb::Separator, nullptr, 0, 0},
    {2, 0, cmd::AddWord, tb::Enabled, tb::AutoSize, "Add Word to Dictionary", 245, 248},
    {-1, 25, 0, tb::Indeterminate, tb::Separator, nullptr, 0, 0},
    {-1, 25, 0, tb::Indeterminate, tb::Separator, nullptr, 0, 0},
    // "Indentical" is kept: the label, tool tip and accessible name read as users know them.
    {3, 0, cmd::ListIdentical, tb::Enabled, tb::AutoSize, "List Indentical Values", 247, 250},
    {-1, 125, 0, tb::Wrap | tb::Indeterminate, tb::Separator, nullptr, 0, 0},
}};

// The controls placed after a button: the button's index and the control's width, in
// pixels of the font these widths were chosen for (kDesignCharWidth per character).
inline constexpr int kValueBoxAfter = 1, kValueBoxWidth = 24;
inline constexpr int kTextBoxAfter = 4, kTextBoxWidth = 50;
inline constexpr int kCypherListAfter = 7, kCypherListWidth = 52;
inline constexpr double kDesignCharWidth = 5.5;
// The widest value the value box must always show whole.
inline constexpr const char* kWidestValue = "-8888888";

} // namespace dv
