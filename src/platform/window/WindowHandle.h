#pragma once

#include <cmath>
#include <cstdint>

namespace window {

// A window's id in the process-wide table; scripts pass it as a number. Issued ids are
// positive 32-bit integers; 0 names no window.
using WindowHandle = std::uint32_t;
inline constexpr WindowHandle kNoWindow = 0;

// The handle a script's number names: kNoWindow for a number that no handle can be
// (fractional, below 1, beyond 32 bits, not a number), which then finds nothing.
inline WindowHandle handleFromNumber(double n) {
    if (!(n >= 1 && n <= 2147483647.0) || n != std::trunc(n))
        return kNoWindow;
    return WindowHandle(n);
}

} // namespace window
