/*
 * Declares the interface through which the fields of one archive record are read and written one
 * at a time. IXDatabase gives out such objects as copies, so a put_ call does not touch the
 * archive; the change reaches it when the object is passed to UpdateNode.
 */
#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IXObject =
    com::Guid::literal("{FA150ABB-7D4B-4006-8832-985E34A0311A}");
inline constexpr com::Guid CLSID_XObject =
    com::Guid::literal("{F89AC72F-04CD-4441-A171-D546B360E5BF}");

// One archived word as the archive hands it out and takes it back.
class IXObject : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IXObject;

    virtual com::HRESULT get_Cypher(QString* pVal) = 0;
    virtual com::HRESULT put_Cypher(const QString& newVal) = 0;
    virtual com::HRESULT get_Numeric(std::int32_t* pVal) = 0;
    virtual com::HRESULT put_Numeric(std::int32_t newVal) = 0;
    // VARIANT_TRUE is -1, so a sent record carries "-1" in its "Sent" attribute and an unsent one
    // "0".
    virtual com::HRESULT get_Sent(com::VariantBool* pVal) = 0;
    virtual com::HRESULT put_Sent(com::VariantBool newVal) = 0;
    virtual com::HRESULT get_Word(QString* pVal) = 0;
    virtual com::HRESULT put_Word(const QString& newVal) = 0;
    virtual com::HRESULT get_Note(QString* pVal) = 0;
    virtual com::HRESULT put_Note(const QString& newVal) = 0;

    static const com::DispatchTable<IXObject>& dispatchTable();
};

} // namespace dv
