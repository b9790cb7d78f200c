/*
 * Appends an extension only where the part after the last slash has no dot.
 */
#include "ExportFileName.h"

namespace dv {

QString withDefaultExtension(const QString& path, const QString& extension) {
    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path.
    const QString lastPart = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return lastPart.contains(QLatin1Char('.')) ? path : path + extension;
}

} // namespace dv
