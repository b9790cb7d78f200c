#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_ICypherType =
    com::Guid::literal("{78D0C96E-E21F-465A-B790-833388FBBA38}");
inline constexpr com::Guid CLSID_CypherType =
    com::Guid::literal("{D28A8B8A-40C3-4687-BCE3-80BA73DBDDF3}");

// A named cypher whose letter table is filled letter by letter.
class ICypherType : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_ICypherType;

    // The value of the text bstrCypher (the name is historical: it carries the text).
    virtual com::HRESULT GetCypherEquivalent(const QString& bstrCypher, std::int32_t* pVal) = 0;
    virtual com::HRESULT get_Name(QString* pVal) = 0;
    virtual com::HRESULT put_Name(const QString& newVal) = 0;
    // Sets the letter named by the first character of bstrName, in both cases.
    virtual com::HRESULT Add(const QString& bstrName, std::int32_t lValue) = 0;

    static const com::DispatchTable<ICypherType>& dispatchTable();
};

} // namespace dv
