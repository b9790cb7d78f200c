#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IExportUIObj =
    com::Guid::literal("{6DC2AEBC-37C8-436C-A30B-0CF4A98A75A4}");
inline constexpr com::Guid CLSID_ExportUIObj =
    com::Guid::literal("{62DC1937-8659-4CA1-A5DB-75F82822544E}");

// The archive page's object: every archived word and the page's buttons.
class IExportUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IExportUIObj;

    virtual com::HRESULT InitializeListView(com::WindowArg hwnd) = 0;
    virtual com::HRESULT Cleanup(com::WindowArg hwnd) = 0;
    virtual com::HRESULT ListViewWindowHandle(com::WindowArg hwnd) = 0;
    virtual com::HRESULT Import() = 0;
    virtual com::HRESULT Export() = 0;
    virtual com::HRESULT Delete() = 0;

    static const com::DispatchTable<IExportUIObj>& dispatchTable();
};

} // namespace dv
