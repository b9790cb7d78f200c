/*
 * Keeps one loaded library per file, keyed by canonical path, and drops the entry once the library
 * agrees to unload; pointers from load() end with their entry.
 */
#include "LibraryCache.h"

#include <QFileInfo>

namespace host {

LibraryCache& LibraryCache::instance() {
    static LibraryCache cache;
    return cache;
}

loader::Library* LibraryCache::load(const QString& path, QString* error) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist.
    if (canonical.isEmpty()) {
        *error = QStringLiteral("%1 does not exist").arg(path);
        return nullptr;
    }
    if (auto it = m_libraries.find(canonical); it != m_libraries.end())
        return it->second.get();
    auto library = std::make_unique<loader::Library>(canonical);
    // A failed load is not stored, so the next call tries again.
    if (!library->isLoaded()) {
        *error = library->error();
        return nullptr;
    }
    return m_libraries.emplace(canonical, std::move(library)).first->second.get();
}

int LibraryCache::unloadUnused() {
    for (auto it = m_libraries.begin(); it != m_libraries.end();) {
        if (it->second->unloadIfUnused())
            it = m_libraries.erase(it);
        else
            ++it;
    }
    return loadedCount();
}

} // namespace host
