#pragma once

#include <QUrl>

namespace host {

// The page a new window opens on when no address is given: how to use the toolbar.
QUrl startPageUrl();

} // namespace host
