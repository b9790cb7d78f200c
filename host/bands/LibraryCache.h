#pragma once

#include "platform/loader/Library.h"

#include <QString>
#include <map>
#include <memory>

namespace host {

// The component libraries this process has loaded, each once, by canonical path.
class LibraryCache {
public:
    static LibraryCache& instance();

    // The library at path, loaded on first use; null with *error set when it cannot be.
    loader::Library* load(const QString& path, QString* error);
    // Unloads every library whose DllCanUnloadNow allows it; returns how many stay loaded.
    int unloadUnused();
    int loadedCount() const { return static_cast<int>(m_libraries.size()); }

private:
    std::map<QString, std::unique_ptr<loader::Library>> m_libraries;
};

} // namespace host
