/*
 * Declares the interface and class identifiers of the built-in cypher, with a dispatch table
 * through which its one method is reached.
 */
#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IGematria =
    com::Guid::literal("{4A0F60A4-07B1-4A6D-881A-1875781C1169}");
inline constexpr com::Guid CLSID_Gematria =
    com::Guid::literal("{F164D00C-2BF7-432F-AB1A-4C7C9156B5FE}");

// The built-in cypher, A = 13 down to Z = -12.
class IGematria : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IGematria;

    // bstrCypher carries the text to be valued; the sum comes back through pVal.
    virtual com::HRESULT GetCypherEquivalent(const QString& bstrCypher, std::int32_t* pVal) = 0;

    static const com::DispatchTable<IGematria>& dispatchTable();
};

} // namespace dv
