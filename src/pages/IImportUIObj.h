#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IImportUIObj =
    com::Guid::literal("{A00664E4-3E8E-4696-9B8A-8B23ED3C8309}");
inline constexpr com::Guid CLSID_ImportUIObj =
    com::Guid::literal("{3828367A-F8D5-4AC0-A07E-115D59D407F2}");

// The cypher maintenance page's object: the list of custom cyphers and its buttons.
// Scripts call its methods by the names in the dispatch table ("Import", "Export", "Edit",
// "Delete", "SetListViewHandle", "Initialize", "Cleanup").
class IImportUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IImportUIObj;

    // Adds the cypher of a text file the user picks, under a name the user gives.
    virtual com::HRESULT importCypherFile() = 0;
    virtual com::HRESULT exportSelectedCypher() = 0;
    virtual com::HRESULT editSelectedCypher() = 0;
    virtual com::HRESULT deleteSelectedCypher() = 0;
    // The list that every other method works on.
    virtual com::HRESULT useCypherList(com::WindowArg newVal) = 0;
    // Sets up the list's column and fills it with the cypher names.
    virtual com::HRESULT showCyphers() = 0;
    virtual com::HRESULT clearCypherList() = 0;

    static const com::DispatchTable<IImportUIObj>& dispatchTable();
};

} // namespace dv
