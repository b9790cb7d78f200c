#pragma once

#include "platform/component/Dispatch.h"

#include <algorithm>
#include <cstddef>

namespace dv {

inline constexpr com::Guid IID_IInfoUIObj =
    com::Guid::literal("{14E69A63-EF22-44C2-AB20-98DC5297203F}");
inline constexpr com::Guid CLSID_InfoUIObj =
    com::Guid::literal("{5E13423D-2C55-453D-9E6B-9EC97CEDADA3}");
inline constexpr com::Guid IID_IUploadUIObj =
    com::Guid::literal("{31D71AF4-C99B-43BF-9235-ABDFF7CD43C1}");
inline constexpr com::Guid CLSID_UploadUIObj =
    com::Guid::literal("{14528127-DBA0-4F80-ADEA-E911783A920B}");
inline constexpr com::Guid IID_IDescriptionUIObj =
    com::Guid::literal("{D4D72491-1064-4955-BEDC-53CA1C32A6F1}");
inline constexpr com::Guid CLSID_DescriptionUIObj =
    com::Guid::literal("{A4A82A3C-17CF-455B-A7A8-734B8255AAAA}");

// An interface's name as a template argument.
template <std::size_t N> struct InterfaceName {
    constexpr InterfaceName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// A dual interface without operations of its own: the static pages' objects (about,
// format description) and the page controls have one each.
template <const com::Guid& Iid, InterfaceName Name> class IEmptyDual : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = Iid;
    static const com::DispatchTable<IEmptyDual>& dispatchTable() {
        static const auto table = com::DispatchTable<IEmptyDual>().done(Name.text);
        return table;
    }
};

using IInfoUIObj = IEmptyDual<IID_IInfoUIObj, "IInfoUIObj">;

// The upload status page's object: what the last upload of this browser did, or how far
// the one going on has come.
class IUploadUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IUploadUIObj;

    // The counts and, for a run that stopped early, the reason; empty before the first run.
    virtual com::HRESULT get_Status(QString* pVal) = 0;

    static const com::DispatchTable<IUploadUIObj>& dispatchTable();
};
using IDescriptionUIObj = IEmptyDual<IID_IDescriptionUIObj, "IDescriptionUIObj">;

} // namespace dv
