/*
 * Works out from the library's folder and the build settings where the stores and the cypher files
 * live; one suffix test tells an install from other folders.
 */
#include "Locations.h"

#include <QDir>
#include <QStandardPaths>

#if !defined(DV_STORES_FOLDER) || !defined(DV_PRIVATE_LIBDIR) ||                                   \
    !defined(DV_CYPHERS_FROM_LIBDIR) || !defined(DV_SOURCE_CYPHERS_DIR)
#error "the build names the stores' rule and the install layout"
#endif

namespace dv {

namespace {

QString userDataFolder() {
    // GenericDataLocation honours XDG_DATA_HOME and falls back to ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/dodevavovo");
}

} // namespace

bool isInstalledLibraryFolder(const QString& libraryFolder) {
    // cleanPath drops a trailing slash that would defeat endsWith. The leading "/" forces whole
    // folder names: with "lib/x", "/opt/lib/x/" matches but "/opt/mylib/x" does not.
    return QDir::cleanPath(libraryFolder).endsWith(QStringLiteral("/" DV_PRIVATE_LIBDIR));
}

QString storesFolder(const QString& libraryFolder) {
    const QLatin1String rule(DV_STORES_FOLDER);
    if (rule == QLatin1String("user"))
        return userDataFolder();
    if (rule == QLatin1String("library"))
        return libraryFolder;
    // Any other rule value lets the folder itself decide.
    return isInstalledLibraryFolder(libraryFolder) ? userDataFolder() : libraryFolder;
}

QString makeStoresFolder(const QString& libraryFolder) {
    const QString folder = storesFolder(libraryFolder);
    QDir().mkpath(folder);
    return folder;
}

QString shippedCyphersFolder(const QString& libraryFolder) {
    // The path is relative to the library folder; cleanPath folds any ".." in it.
    if (isInstalledLibraryFolder(libraryFolder))
        return QDir::cleanPath(libraryFolder + QStringLiteral("/" DV_CYPHERS_FROM_LIBDIR));
    return QStringLiteral(DV_SOURCE_CYPHERS_DIR);
}

} // namespace dv
