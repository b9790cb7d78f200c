#pragma once

#include "archive/IXDatabase.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "flows/Flows.h"
#include "platform/loader/LoadedLibrary.h"

#include <QStringList>
#include <memory>

// A refused or failed operation, with the reason; status is the failure code when a store
// or the library gave one.
struct Refusal {
    QString message;
    com::HRESULT status = com::E_FAIL;
};

// Throws a Refusal naming what failed when hr is a failure: the program reports it and
// exits, where com::check throws a ComError for an operation's guard.
void refuseOnFailure(com::HRESULT hr, const char* what);

// The component library and its objects, as a host holds them: the library is loaded and
// each store opened (in the folder storesFolder gives for the library's folder) on its first
// use. numyx and the native host reach the stores only through these objects.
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

// The cypher named `name` among the session's objects ("GoN": the built-in one); refuses
// when there is none.
dv::flows::Valuer cypherFor(Session& session, const QString& name);

// The stored cypher names.
QStringList cypherNames(dv::ICypherDatabase& cyphers);
