#pragma once

#include "platform/component/Expected.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace files {

// Replaces path with bytes through a temporary file in the same folder: readers see the
// old content or the new, never a part. On failure (no permission, a full disk) the old
// file stays as it was and the failure (E_WRITE_FAULT) says why.
com::Expected<void> writeAtomically(const QString& path, QByteArrayView bytes);

// Where a producer hands the bytes of a file, a piece at a time.
using ByteSink = std::function<void(QByteArrayView piece)>;
// writeAtomically() of what produce hands its sink, written as it comes, so that a large
// file is never held whole in memory. After a failed write the sink drops what follows.
com::Expected<void> writeAtomically(const QString& path,
                                    const std::function<void(const ByteSink&)>& produce);

} // namespace files
