/*
 * Creates the library and its objects on demand and keeps them for the life of the Session. Each
 * accessor fills its member on the first call and returns the same object afterwards, and both
 * stores load the library first if nothing else has. Failures leave as a Refusal, except that a
 * built-in cypher that cannot be made is returned as null and refused later by cypherFor().
 */
#include "Session.h"

#include "archive/IXRecords.h"
#include "platform/module/Locations.h"

void refuseOnFailure(com::HRESULT hr, const char* what) {
    // Success codes other than S_OK pass through, so a caller that cares, as for a name already in
    // use, must test hr itself.
    if (com::failed(hr))
        throw Refusal{QStringLiteral("%1 failed (%2)").arg(QLatin1String(what), com::hexStatus(hr)),
                      hr};
}

dv::flows::Valuer cypherFor(Session& session, const QString& name) {
    dv::flows::Valuer v = dv::flows::findCypher(session.builtIn(), &session.cyphers(), name);
    // The built-in name gets its own message, since its absence means the library could not make
    // the object, not that the name was mistyped.
    if (!v && name == dv::flows::kBuiltInCypher)
        throw Refusal{QStringLiteral("the built-in cypher is not available")};
    if (!v)
        throw Refusal{QStringLiteral("there is no cypher named \"%1\"").arg(name)};
    return v;
}

QStringList cypherNames(dv::ICypherDatabase& cyphers) {
    com::Variant names;
    refuseOnFailure(cyphers.GetCypherNames(&names), "listing the cyphers");
    return names.toStringArray();
}

Session::Session(QString libraryPath)
    : m_libraryPath(std::move(libraryPath)) {}

// The objects go before the library that made them. A clean exit folds the archive's
// journal in, so that the file alone holds every change the program made.
Session::~Session() {
    // An archive that was never used is not opened just to be compacted. The result is dropped
    // because a destructor has no caller to refuse to.
    if (m_archive)
        if (const auto records = m_archive.as<dv::IXRecords>())
            (void)records->Compact();
    m_builtIn = nullptr;
    m_archive = nullptr;
    m_cyphers = nullptr;
}

loader::Library& Session::library() {
    if (!m_library) {
        auto lib = loader::Library::load(m_libraryPath);
        if (!lib)
            throw Refusal{QStringLiteral("cannot load the library: ") + lib.error().text};
        m_library = std::move(lib).value();
    }
    return *m_library;
}

// Each store is opened on its first use only: a command that reads the archive never
// waits on the cypher database.
dv::IXDatabase& Session::archive() {
    if (!m_archive) {
        loader::Library& lib = library();
        com::HRESULT hr = com::S_OK;
        com::ComPtr<dv::IXDatabase> archive = lib.create<dv::IXDatabase>(dv::CLSID_XDatabase, &hr);
        refuseOnFailure(hr, "creating the archive");
        refuseOnFailure(archive->OpenDatabase(dv::makeStoresFolder(lib.folder())),
                        "opening the archive");
        // Kept only once it is open: if opening throws, the member stays null and the next call
        // starts again.
        m_archive = std::move(archive);
    }
    return *m_archive;
}

dv::ICypherDatabase& Session::cyphers() {
    if (!m_cyphers) {
        loader::Library& lib = library();
        com::HRESULT hr = com::S_OK;
        com::ComPtr<dv::ICypherDatabase> cyphers =
            lib.create<dv::ICypherDatabase>(dv::CLSID_CypherDatabase, &hr);
        refuseOnFailure(hr, "creating the cypher database");
        refuseOnFailure(cyphers->OpenCypherDatabase(dv::makeStoresFolder(lib.folder())),
                        "opening the cypher database");
        m_cyphers = std::move(cyphers);
    }
    return *m_cyphers;
}

const com::ComPtr<dv::IGematria>& Session::builtIn() {
    // A separate flag, because null is a valid outcome here: a failed creation is remembered and
    // not tried again.
    if (!m_builtInMade) {
        m_builtIn = library().create<dv::IGematria>(dv::CLSID_Gematria);
        m_builtInMade = true;
    }
    return m_builtIn;
}
