#pragma once

#include <cstdint>

namespace window {

// A window's id in the process-wide table; scripts pass it as a number. Issued ids are
// positive 32-bit integers; 0 names no window.
using WindowHandle = std::uint32_t;
inline constexpr WindowHandle kNoWindow = 0;

} // namespace window
