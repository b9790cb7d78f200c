#pragma once

namespace host {

class MainWindow;

// Serves a window that a page's script opened. The engine (Qt WebEngine 6.4) kills the
// process when a view paints a new window's initial document after its opener wrote into
// it (window.open('') then document.write or innerHTML). The window's view therefore
// stays hidden until its page has committed a real navigation; a window that stays blank
// gets one to about:blank from its own document, which keeps the opener's origin, and
// what the opener wrote before is written again into the new document.
void serveOpenedWindow(MainWindow* window);

} // namespace host
