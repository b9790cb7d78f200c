#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_ICypherDatabase =
    com::Guid::literal("{12CF4E57-03CD-4874-87DD-CDAE415E14FC}");
inline constexpr com::Guid CLSID_CypherDatabase =
    com::Guid::literal("{084F9375-1297-49BC-9028-1AC01777CCA3}");

// The name under which the built-in cypher is listed and recorded: no stored cypher takes it.
inline const QString kBuiltInCypherName = QStringLiteral("GoN");

// What AddCypher did, besides S_OK (added). Both are success codes with nothing added, so a
// caller learns the outcome from the call itself, whatever other processes do meanwhile.
// The file was refused and the user told why (the import message boxes).
inline constexpr com::HRESULT CYPHER_S_NOT_ADDED = com::S_FALSE;
// The name is the built-in cypher's or a stored cypher's (exact comparison); nothing shown.
inline constexpr com::HRESULT CYPHER_S_NAME_IN_USE = static_cast<com::HRESULT>(0x00040201u);

// The store of named cyphers in "CypherDB.xml". Queries select cyphers relative to
// "root", e.g. "Cypher[@Name = 'x']"; operations on one cypher use the first match.
class ICypherDatabase : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_ICypherDatabase;

    // Opens the store in folder bstrPath, creating missing files from the templates.
    virtual com::HRESULT OpenCypherDatabase(const QString& bstrPath) = 0;
    // Imports the cypher text file bstrPath as a new cypher named bstrName, unless the name
    // is in use: the test and the add are one change under the store's lock.
    virtual com::HRESULT AddCypher(const QString& bstrPath, const QString& bstrName) = 0;
    // An array of CypherType objects, one per cypher; untouched when there are none.
    virtual com::HRESULT GetCyphers(com::Variant* pVal) = 0;
    // An array of the cypher names; untouched when there are none.
    virtual com::HRESULT GetCypherNames(com::Variant* pVals) = 0;
    virtual com::HRESULT RemoveItem(const QString& bstrItem) = 0;
    // The selected cypher's lines in the export form.
    virtual com::HRESULT GetFileData(const QString& bstrQuery, QString* pVal) = 0;
    // Shows the Cypher Edit Dialog for the selected cypher; saves when it ends with OK.
    virtual com::HRESULT Edit(const QString& bstrQuery) = 0;

    static const com::DispatchTable<ICypherDatabase>& dispatchTable();
};

} // namespace dv
