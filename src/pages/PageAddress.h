#pragma once

#include <QString>

namespace dv {

// The address of a page of the library: "res://", the library's full path as it is (no
// escaping), "/%23" and the page number.
inline QString pageAddress(const QString& libraryPath, int page) {
    return QStringLiteral("res://") + libraryPath + QStringLiteral("/%23") + QString::number(page);
}

} // namespace dv
