#pragma once

#include <QString>

namespace dv {

// The full, canonical path of the library file this code is linked into.
QString modulePath();

} // namespace dv
