#pragma once

#include <QByteArrayView>
#include <QString>

namespace files {

// Replaces path with bytes through a temporary file in the same folder: readers see the
// old content or the new, never a part. On failure (no permission, a full disk) the old
// file stays as it was and *error says why.
bool writeAtomically(const QString& path, QByteArrayView bytes, QString* error = nullptr);

} // namespace files
