#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IBrowser =
    com::Guid::literal("{3CB26E83-A0FE-4914-8A23-75AE754CCD97}");
inline constexpr com::Guid CLSID_Browser =
    com::Guid::literal("{3F949A55-77C2-4072-93EE-822CB1151A7A}");

// The process-wide carrier of the host browser's automation object, from the band to
// the pages.
class IBrowser : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IBrowser;

    // The held browser (null when none), with a reference for the caller to release.
    virtual com::HRESULT get_Browser(com::IDispatch** pVal) = 0;
    // Holds newVal (which may be null) and releases the one held before.
    virtual com::HRESULT put_Browser(com::IDispatch* newVal) = 0;

    static const com::DispatchTable<IBrowser>& dispatchTable();
};

} // namespace dv
