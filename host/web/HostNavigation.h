#pragma once

#include <QUrl>

namespace host {

// A page that tells the host's own navigation from a web page's: the host announces a
// load before it starts it, and only announced loads may bring up a res: page in a window
// that is not showing one.
class HostNavigation {
public:
    virtual ~HostNavigation() = default;
    // The next load of url is the host's (the address field, the toolbar, the command line).
    virtual void expectHostNavigation(const QUrl& url) = 0;
    // The next history or reload load is the user's own (Back, Forward, Reload buttons).
    virtual void expectUserHistory() = 0;
};

} // namespace host
