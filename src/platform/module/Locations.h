#pragma once

#include <QString>

namespace dv {

// Where the stores of the library in libraryFolder live. A build for the source tree keeps
// them beside the library; an installed build keeps them in the user's data folder
// ($XDG_DATA_HOME/dodevavovo), since the library's folder is not the user's to write.
QString storesFolder(const QString& libraryFolder);

// storesFolder, created when missing: the folder to hand to the stores' open, which writes
// the templates into it. A folder that cannot be made is reported by that open.
QString makeStoresFolder(const QString& libraryFolder);

// Whether this is a build for installation rather than one run from its build tree.
bool installedBuild();

// The folder of the ready-made cypher text files shipped with this build: the source
// tree's data/cyphers, or the installed share/dodevavovo/cyphers.
QString shippedCyphersFolder();

} // namespace dv
