#pragma once

#include <QString>

namespace dv {

// path with `extension` (".txt") appended when its last part has no dot.
QString withDefaultExtension(const QString& path, const QString& extension);

} // namespace dv
