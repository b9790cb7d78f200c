#pragma once

// Host and component library share one copy of the window system; its API is exported
// from the shared library and everything else stays inside it.
#define DV_WINDOW_EXPORT __attribute__((visibility("default")))
