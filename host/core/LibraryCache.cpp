/*
 * Finds the library registered for a class and keeps loaded libraries by file. Entries outlive an
 * unload, so load() and find() ask isLoaded() before they trust one.
 */
#include "LibraryCache.h"

#include "platform/registry/Registry.h"

#include <QFileInfo>

namespace host {

namespace {

// A missing file has no canonical path; the absolute one still gives a usable key, and the loader
// then reports the failure.
QString canonical(const QString& path) {
    const QFileInfo file(path);
    const QString c = file.canonicalFilePath();
    return c.isEmpty() ? file.absoluteFilePath() : c;
}

} // namespace

LibraryCache& LibraryCache::instance() {
    static LibraryCache cache;
    return cache;
}

com::Expected<loader::Library*> LibraryCache::load(const QString& path) {
    const QString key = canonical(path);
    if (auto it = m_libraries.find(key); it != m_libraries.end() && it->second->isLoaded())
        return it->second.get();
    auto lib = loader::Library::load(key);
    if (!lib)
        return lib.error();
    // Taken before the move; the library itself stays where it is when its owner changes.
    loader::Library* raw = lib->get();
    // Replaces an entry whose library was unloaded, which destroys the old object and ends
    // pointers to it.
    m_libraries[key] = std::move(lib).value();
    return raw;
}

com::Expected<loader::Library*> LibraryCache::libraryFor(const com::Guid& clsid) {
    const QString path = registeredLibrary(clsid);
    if (path.isEmpty())
        return com::Failure{com::CLASS_E_CLASSNOTAVAILABLE,
                            QStringLiteral("class %1 is not registered").arg(clsid.toString())};
    return load(path);
}

loader::Library* LibraryCache::find(const QString& path) const {
    const auto it = m_libraries.find(canonical(path));
    return it != m_libraries.end() && it->second->isLoaded() ? it->second.get() : nullptr;
}

// Entries stay in the map, so pointers handed out earlier still point to a Library object, though
// perhaps an unloaded one.
void LibraryCache::unloadUnused() {
    for (auto& [path, lib] : m_libraries)
        lib->unloadIfUnused();
}

QString registeredLibrary(const com::Guid& clsid) {
    reg::Key key;
    const QString path = QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid.toString());
    if (reg::Key::open(reg::Root::ClassesRoot, path, reg::Access::Read, &key) != reg::ERROR_SUCCESS)
        return {};
    reg::Value v;
    // The empty name asks for the key's default value; one that is not a string counts as
    // unregistered.
    if (key.queryValue(QString(), &v) != reg::ERROR_SUCCESS || v.type != reg::Type::String)
        return {};
    return v.toString();
}

} // namespace host
