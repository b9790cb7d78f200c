#include "BandRegistry.h"

#include "core/LibraryCache.h"
#include "platform/registry/Registry.h"

namespace host {

namespace {

// Kept on purpose as it stands: the library's registration writes its bands there.
const QString kToolbarKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar");

// The default value of an HKCR key; empty when the key or the value is missing.
QString defaultValue(const QString& path) {
    reg::Key key;
    reg::Value value;
    if (reg::Key::open(reg::Root::ClassesRoot, path, reg::Access::Read, &key) !=
            reg::ERROR_SUCCESS ||
        key.queryValue(QString(), &value) != reg::ERROR_SUCCESS || value.type != reg::Type::String)
        return {};
    return value.toString();
}

} // namespace

std::vector<RegisteredBand> registeredBands() {
    std::vector<RegisteredBand> bands;
    reg::Key toolbar;
    QStringList names;
    if (reg::Key::open(reg::Root::LocalMachine, kToolbarKey, reg::Access::Read, &toolbar) !=
            reg::ERROR_SUCCESS ||
        toolbar.valueNames(&names) != reg::ERROR_SUCCESS)
        return bands;
    for (const QString& name : names) {
        const auto clsid = com::Guid::parse(QStringView(name));
        if (!clsid)
            continue;
        const QString classKey = QStringLiteral("CLSID\\") + clsid->toString();
        RegisteredBand band{*clsid, defaultValue(classKey), registeredLibrary(*clsid)};
        if (band.name.isEmpty())
            band.name = clsid->toString();
        bands.push_back(std::move(band));
    }
    return bands;
}

} // namespace host
