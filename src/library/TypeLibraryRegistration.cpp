/*
 * Builds in memory the key tree that announces the type library and its interfaces, in the same
 * Script form that parseScript yields, so registerScript and unregisterScript can apply it.
 * Nothing is written here. Since the tree skips the text parser, paths need no quoting or
 * escaping.
 */
#include "TypeLibraryRegistration.h"

#include "TypeLibrary.h"

#include <QFileInfo>

namespace dv {

namespace {
// The platform's proxy for dual interfaces.
const QString kDispatchProxy = QStringLiteral("{00020424-0000-0000-C000-000000000046}");

// Without a second argument the key has no default value, which differs from an empty one:
// writeKey then sets none.
ScriptKey key(QString name, std::optional<reg::Value> def = std::nullopt) {
    ScriptKey k;
    k.name = std::move(name);
    k.defaultValue = std::move(def);
    return k;
}
} // namespace

Script typeLibraryScript(const QString& modulePath) {
    const QString libid = LIBID_DODEVAVOVOLib.toString();
    // Built from the inside out, as each finished key is moved into its parent. The result is
    // TypeLib\{libid}\1.0\0\linux64, holding the module path.
    ScriptKey platform = key(QStringLiteral("0"));
    platform.keys.push_back(key(QStringLiteral("linux64"), reg::Value::string(modulePath)));
    ScriptKey version = key(kTypeLibraryVersion, reg::Value::string(kTypeLibraryHelp));
    version.keys.push_back(std::move(platform));
    version.keys.push_back(key(QStringLiteral("FLAGS"), reg::Value::string(QStringLiteral("0"))));
    // The directory of the module: /opt/app/lib.so gives /opt/app.
    version.keys.push_back(
        key(QStringLiteral("HELPDIR"), reg::Value::string(QFileInfo(modulePath).absolutePath())));
    ScriptKey lib = key(libid);
    // Clears whatever stood under this identifier, including other version keys, before the new
    // one is written.
    lib.forceRemove = true;
    lib.keys.push_back(std::move(version));
    ScriptKey typeLibs = key(QStringLiteral("TypeLib"));
    // Other libraries register under this key as well, so it outlives unregistration; the same
    // holds for Interface below.
    typeLibs.noRemove = true;
    typeLibs.keys.push_back(std::move(lib));

    ScriptKey interfaces = key(QStringLiteral("Interface"));
    interfaces.noRemove = true;
    for (const InterfaceEntry& i : typeLibraryInterfaces()) {
        ScriptKey k = key(i.iid.toString(), reg::Value::string(QString::fromLatin1(i.name)));
        k.forceRemove = true;
        // Only interfaces with a member table, even an empty one, get the dispatch proxy.
        // ICypherEvents has none and is written without this key.
        if (i.info)
            k.keys.push_back(
                key(QStringLiteral("ProxyStubClsid32"), reg::Value::string(kDispatchProxy)));
        ScriptKey tl = key(QStringLiteral("TypeLib"), reg::Value::string(libid));
        tl.values.push_back({QStringLiteral("Version"), reg::Value::string(kTypeLibraryVersion)});
        k.keys.push_back(std::move(tl));
        interfaces.keys.push_back(std::move(k));
    }
    Script s;
    s.roots.push_back({reg::Root::ClassesRoot, {std::move(typeLibs), std::move(interfaces)}});
    return s;
}

} // namespace dv
