#pragma once

#include "platform/component/Expected.h"

#include <QByteArrayView>
#include <QString>

namespace files {

// Replaces path with bytes through a temporary file in the same folder: readers see the
// old content or the new, never a part. On failure (no permission, a full disk) the old
// file stays as it was and the failure (E_WRITE_FAULT) says why.
com::Expected<void> writeAtomically(const QString& path, QByteArrayView bytes);

} // namespace files
