#pragma once

#include <QString>

namespace dv {

// Whether libraryFolder is the private library folder of an install (<prefix>/lib/dodevavovo)
// rather than a build tree or another folder the library was put in.
bool isInstalledLibraryFolder(const QString& libraryFolder);

// Where the stores of the library in libraryFolder live, decided when the program runs: an
// installed library keeps them in the user's data folder ($XDG_DATA_HOME/dodevavovo), since
// its own folder is not the user's to write; any other keeps them beside itself. The build
// setting DV_STORES_FOLDER ("library" or "user") overrides the choice.
QString storesFolder(const QString& libraryFolder);

// storesFolder, created when missing: the folder to hand to the stores' open, which writes
// the templates into it. A folder that cannot be made is reported by that open.
QString makeStoresFolder(const QString& libraryFolder);

// The folder of the ready-made cypher text files for the library in libraryFolder: the
// install's share/dodevavovo/cyphers beside its private library folder, or else the source
// tree's data/cyphers.
QString shippedCyphersFolder(const QString& libraryFolder);

} // namespace dv
