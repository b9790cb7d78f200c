/*
 * Reads the registered bands and, unless one of them has a library file on disk, loads the given
 * library and lets it register itself.
 */
#include "FirstStart.h"

#include "BandRegistry.h"
#include "platform/loader/LoadedLibrary.h"

#include <QFileInfo>
#include <algorithm>

namespace host {

com::Expected<FirstStart> registerToolbarOnFirstStart(const QString& library) {
    const std::vector<RegisteredBand> bands = registeredBands();
    // With no bands at all this is false, so an empty registry leads to registration too.
    const bool served = std::any_of(bands.begin(), bands.end(), [](const RegisteredBand& band) {
        return !band.library.isEmpty() && QFileInfo::exists(band.library);
    });
    if (served)
        return FirstStart::AlreadyRegistered;
    auto loaded = loader::Library::load(library);
    if (!loaded)
        return loaded.error();
    loader::Library& lib = **loaded;
    const com::HRESULT hr = lib.registerServer();
    // The band host loads the library again as it needs it.
    lib.unloadIfUnused();
    // Tested after the unload, so that a failed registration also lets go of the library.
    if (com::failed(hr))
        return com::Failure{hr, QStringLiteral("DllRegisterServer failed in %1 (%2)")
                                    .arg(lib.path(), com::hexStatus(hr))};
    return FirstStart::Registered;
}

} // namespace host
