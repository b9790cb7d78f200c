#pragma once

#include <QString>

namespace dv {

// The full, canonical path of the library file this code is linked into.
QString modulePath();
// Its folder, without a trailing separator: where the stores live.
QString moduleFolder();

} // namespace dv
