#pragma once

#include "platform/component/Expected.h"
#include "platform/component/Guid.h"
#include "platform/component/HResult.h"
#include "platform/component/Unknown.h"
#include "platform/loader/LoadedLibrary.h"

#include <QString>
#include <map>
#include <memory>

namespace host {

// The component libraries this process has loaded, each once, as the platform's loader
// keeps them: bands and page controls share them.
class LibraryCache {
public:
    // The process's cache.
    static LibraryCache& instance();

    // Loads the library at path, or returns the one already loaded from the same file;
    // never null.
    com::Expected<loader::Library*> load(const QString& path);
    // The library that serves a class: the file named by
    // HKCR\CLSID\{clsid}\InprocServer32; fails when it is not registered or not loadable.
    com::Expected<loader::Library*> libraryFor(const com::Guid& clsid);
    // A loaded library by its file; null when this process has not loaded that file.
    loader::Library* find(const QString& path) const;

    // Creates an instance of a registered class; never null.
    template <class I> com::Expected<com::ComPtr<I>> create(const com::Guid& clsid) {
        const auto lib = libraryFor(clsid);
        if (!lib)
            return lib.error();
        com::HRESULT hr = com::S_OK;
        com::ComPtr<I> made = (*lib)->create<I>(clsid, &hr);
        if (!made)
            return com::Failure{com::failed(hr) ? hr : com::E_NOINTERFACE,
                                QStringLiteral("%1 could not create %2 (%3)")
                                    .arg((*lib)->path(), clsid.toString(), com::hexStatus(hr))};
        return made;
    }

    // Unloads every library whose DllCanUnloadNow allows it; the others stay loaded.
    void unloadUnused();

private:
    std::map<QString, std::unique_ptr<loader::Library>> m_libraries;
};

// The file registered for a class under HKCR\CLSID\{clsid}\InprocServer32; empty when none.
QString registeredLibrary(const com::Guid& clsid);

} // namespace host
