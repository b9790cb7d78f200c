#include "Locations.h"

#include <QDir>
#include <QStandardPaths>

#ifndef DV_INSTALLED_BUILD
#error "the build says whether it is installed (DV_INSTALLED_BUILD)"
#endif
#ifndef DV_CYPHERS_DIR
#error "the build names the shipped cypher folder (DV_CYPHERS_DIR)"
#endif

namespace dv {

bool installedBuild() {
    return DV_INSTALLED_BUILD != 0;
}

QString storesFolder(const QString& libraryFolder) {
    if (!installedBuild())
        return libraryFolder;
    // GenericDataLocation honours XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/dodevavovo");
}

QString makeStoresFolder(const QString& libraryFolder) {
    const QString folder = storesFolder(libraryFolder);
    QDir().mkpath(folder);
    return folder;
}

QString shippedCyphersFolder() {
    return QStringLiteral(DV_CYPHERS_DIR);
}

} // namespace dv
