#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IImportUIObj =
    com::Guid::literal("{A00664E4-3E8E-4696-9B8A-8B23ED3C8309}");
inline constexpr com::Guid CLSID_ImportUIObj =
    com::Guid::literal("{3828367A-F8D5-4AC0-A07E-115D59D407F2}");

// The cypher maintenance page's object: the list of custom cyphers and its buttons.
class IImportUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IImportUIObj;

    virtual com::HRESULT Import() = 0;
    virtual com::HRESULT Export() = 0;
    virtual com::HRESULT Edit() = 0;
    virtual com::HRESULT Delete() = 0;
    virtual com::HRESULT SetListViewHandle(com::WindowArg newVal) = 0;
    virtual com::HRESULT Initialize() = 0;
    virtual com::HRESULT Cleanup() = 0;

    static const com::DispatchTable<IImportUIObj>& dispatchTable();
};

} // namespace dv
