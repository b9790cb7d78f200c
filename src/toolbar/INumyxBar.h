#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_INumyxBar =
    com::Guid::literal("{72A1AB1A-228F-45B3-A83B-6AACFBBD5A1D}");
inline constexpr com::Guid CLSID_NumyxBar =
    com::Guid::literal("{4647DAB5-5E45-4592-91B0-D0E7C20DC999}");

// The band's dispatch interface; it has no operations of its own.
class INumyxBar : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_INumyxBar;
    static const com::DispatchTable<INumyxBar>& dispatchTable();
};

} // namespace dv
