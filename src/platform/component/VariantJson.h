#pragma once

#include "Variant.h"

#include <QJsonObject>
#include <QJsonValue>
#include <functional>

// Variants to and from the values a script bridge carries as JSON.
namespace com {

// How the bridge names an object to the script (e.g. an entry of its table of objects),
// and finds the object a script names again; either may give nothing.
using ObjectToJson = std::function<QJsonValue(const ComPtr<IDispatch>&)>;
using JsonToObject = std::function<ComPtr<IDispatch>(const QJsonObject&)>;

// null and undefined are empty; a boolean stays one; a number is an integer when it is
// whole and fits 32 bits, a double otherwise; an array of strings is a string array, one
// of objects an object array. An object, or an array of them, needs `objects` to name a
// known one. Anything else fails with DISP_E_TYPEMISMATCH and leaves *out empty.
HRESULT variantFromJson(const QJsonValue& json, Variant* out, const JsonToObject& objects = {});

// The reverse; an object (null is null) needs `objects`, or fails with DISP_E_TYPEMISMATCH.
HRESULT variantToJson(const Variant& v, QJsonValue* out, const ObjectToJson& objects = {});

} // namespace com
