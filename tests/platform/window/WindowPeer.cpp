// A library that uses the window system from outside the test program, as the
// component library does inside the host.
#include "platform/window/Window.h"

extern "C" __attribute__((visibility("default"))) window::WindowHandle peerHandleOf(QObject* o) {
    return window::handleOf(o);
}

extern "C" __attribute__((visibility("default"))) QObject* peerObjectOf(window::WindowHandle h) {
    return window::objectOf(h);
}
