#include "FirstStart.h"

#include "BandRegistry.h"
#include "platform/loader/Library.h"

#include <QFileInfo>
#include <algorithm>

namespace host {

FirstStart registerToolbarOnFirstStart(const QString& library, QString* error) {
    const std::vector<RegisteredBand> bands = registeredBands();
    const bool served = std::any_of(bands.begin(), bands.end(), [](const RegisteredBand& band) {
        return !band.library.isEmpty() && QFileInfo::exists(band.library);
    });
    if (served)
        return FirstStart::AlreadyRegistered;
    loader::Library lib(library);
    QString why;
    if (!lib.isLoaded())
        why = lib.error();
    else if (const com::HRESULT hr = lib.registerServer(); com::failed(hr))
        why = QStringLiteral("DllRegisterServer failed in %1 (0x%2)")
                  .arg(lib.path())
                  .arg(unsigned(hr), 8, 16, QLatin1Char('0'));
    // The band host loads the library again as it needs it.
    lib.unloadIfUnused();
    if (why.isEmpty())
        return FirstStart::Registered;
    if (error)
        *error = why;
    return FirstStart::Failed;
}

} // namespace host
