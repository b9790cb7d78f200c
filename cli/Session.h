#pragma once

#include "archive/IXDatabase.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "platform/loader/Library.h"

#include <memory>

// The component library and its objects, as a host holds them: the library is loaded and
// each store opened (in the folder this build keeps them in) on its first use. numyx reaches the
// stores only through these objects.
class Session {
public:
    explicit Session(QString libraryPath);
    ~Session();

    loader::Library& library();
    dv::IXDatabase& archive();
    dv::ICypherDatabase& cyphers();
    // The built-in cypher; null when the library cannot make it.
    const com::ComPtr<dv::IGematria>& builtIn();

private:
    QString m_libraryPath;
    std::unique_ptr<loader::Library> m_library;
    com::ComPtr<dv::IXDatabase> m_archive;
    com::ComPtr<dv::ICypherDatabase> m_cyphers;
    com::ComPtr<dv::IGematria> m_builtIn;
    bool m_builtInMade = false;
};
