#include "ModulePath.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace dv {

QString modulePath() {
    Dl_info info{};
    // Any address inside this file's code names the object it was loaded from.
    if (!dladdr(reinterpret_cast<const void*>(&modulePath), &info) || !info.dli_fname)
        return {};
    const QFileInfo file(QFile::decodeName(info.dli_fname));
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

} // namespace dv
