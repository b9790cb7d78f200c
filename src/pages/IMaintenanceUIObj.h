#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IMaintenanceUIObj =
    com::Guid::literal("{8EB267B8-DA98-40CA-A955-92220A9FAF52}");
inline constexpr com::Guid CLSID_MaintenanceUIObj =
    com::Guid::literal("{B2D5CC8D-DF94-4BF1-816A-16B309BF51AE}");

// The maintenance page's object: three pages to open and the bulk upload. Scripts call
// its methods by the names in the dispatch table ("Import", "Export", "Upload",
// "Description").
class IMaintenanceUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IMaintenanceUIObj;

    virtual com::HRESULT openCypherPage() = 0;
    virtual com::HRESULT openArchivePage() = 0;
    // Sends every word not yet sent.
    virtual com::HRESULT uploadPendingWords() = 0;
    virtual com::HRESULT openDescriptionPage() = 0;

    static const com::DispatchTable<IMaintenanceUIObj>& dispatchTable();
};

} // namespace dv
