#pragma once

#include "Unknown.h"

#include <QStringView>
#include <cstdint>
#include <span>

namespace com {

class Variant;
class InterfaceInfo;

using DispId = std::int32_t;

// How a member is called: a method, or the get or put half of a property.
enum class InvokeKind { Method, PropertyGet, PropertyPut };

inline constexpr Guid IID_IDispatch = Guid::literal("{00020400-0000-0000-C000-000000000046}");

// Late-bound calls by dispatch id, with the member table that describes them.
class IDispatch : public IUnknown {
public:
    static constexpr const Guid& iid = IID_IDispatch;

    // The member table of the object's dual interface (its type library entry).
    virtual const InterfaceInfo& typeInfo() const = 0;

    // Calls member `id`; arguments are converted to the declared types first.
    // A member with a result writes it to *result (which may be null to discard it).
    virtual HRESULT Invoke(DispId id, InvokeKind kind, std::span<const Variant> args,
                           Variant* result) = 0;

    // Looks the name up in typeInfo() (case-insensitive, as scripts call) and invokes it.
    HRESULT invokeByName(QStringView name, InvokeKind kind, std::span<const Variant> args,
                         Variant* result);
};

} // namespace com
