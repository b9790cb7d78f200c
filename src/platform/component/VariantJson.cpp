/*
 * Translates values between JSON and variants, one switch on the kind for each direction. Both
 * directions reset the output first, then fill it only when the value can be carried. Objects are
 * never looked into here: the caller's callbacks turn them into JSON names and back, and without a
 * callback they are refused.
 */
#include "VariantJson.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace com {

namespace {

// The range test comes before the caller's cast to 32 bits. 3.0 passes and becomes the integer 3;
// 2.5 and 2147483648 fail and stay doubles.
bool isWholeInt32(double d) {
    return std::isfinite(d) && d == std::trunc(d) &&
           d >= double(std::numeric_limits<std::int32_t>::min()) &&
           d <= double(std::numeric_limits<std::int32_t>::max());
}

// Looks at every element before building anything: ["a", "b"] leaves strings set, while ["a", 1]
// clears both flags and is refused.
HRESULT arrayFromJson(const QJsonArray& a, Variant* out, const JsonToObject& objects) {
    bool strings = true;
    bool objectsOnly = true;
    for (const QJsonValue& e : a) {
        strings = strings && e.isString();
        objectsOnly = objectsOnly && e.isObject();
    }
    // An empty array is taken for strings, the common case of lists sent by pages.
    if (strings) {
        QStringList list;
        list.reserve(a.size());
        for (const QJsonValue& e : a)
            list.append(e.toString());
        *out = Variant(std::move(list));
        return S_OK;
    }
    // The callback is tested here because calling an empty std::function throws.
    if (!objectsOnly || !objects)
        return DISP_E_TYPEMISMATCH;
    Variant::DispatchArray list;
    list.reserve(std::size_t(a.size()));
    for (const QJsonValue& e : a) {
        ComPtr<IDispatch> p = objects(e.toObject());
        // One unknown object fails the whole array. The list is local, so *out stays empty as
        // variantFromJson left it.
        if (!p)
            return DISP_E_TYPEMISMATCH;
        list.push_back(std::move(p));
    }
    *out = Variant(std::move(list));
    return S_OK;
}

} // namespace

HRESULT variantFromJson(const QJsonValue& json, Variant* out, const JsonToObject& objects) {
    out->clear();
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return S_OK;
    case QJsonValue::Bool:
        *out = Variant::fromBool(json.toBool());
        return S_OK;
    case QJsonValue::Double: {
        const double d = json.toDouble();
        *out = isWholeInt32(d) ? Variant(std::int32_t(d)) : Variant::fromDouble(d);
        return S_OK;
    }
    case QJsonValue::String:
        *out = Variant(json.toString());
        return S_OK;
    case QJsonValue::Array:
        return arrayFromJson(json.toArray(), out, objects);
    case QJsonValue::Object:
        if (objects) {
            if (ComPtr<IDispatch> p = objects(json.toObject())) {
                *out = Variant(std::move(p));
                return S_OK;
            }
        }
        return DISP_E_TYPEMISMATCH;
    }
    return DISP_E_TYPEMISMATCH;
}

// *out starts as JSON null, which is also the answer for an empty variant and what a failure
// leaves.
HRESULT variantToJson(const Variant& v, QJsonValue* out, const ObjectToJson& objects) {
    *out = QJsonValue();
    switch (v.type()) {
    case VarType::Empty:
        return S_OK;
    case VarType::Bool:
        *out = QJsonValue(v.toBool() != VARIANT_FALSE);
        return S_OK;
    case VarType::Int:
        *out = QJsonValue(v.toInt());
        return S_OK;
    // A double holding 3.0 comes back through variantFromJson as an integer, since JSON has one
    // number type.
    case VarType::Double:
        *out = QJsonValue(v.toDouble());
        return S_OK;
    case VarType::String:
        *out = QJsonValue(v.toString());
        return S_OK;
    case VarType::StringArray:
        *out = QJsonArray::fromStringList(v.toStringArray());
        return S_OK;
    case VarType::Dispatch: {
        const ComPtr<IDispatch> p = v.toDispatch();
        // A null object needs no callback, so this test comes before the one for objects.
        if (!p)
            return S_OK;
        if (!objects)
            return DISP_E_TYPEMISMATCH;
        *out = objects(p);
        return S_OK;
    }
    case VarType::DispatchArray: {
        if (!objects)
            return DISP_E_TYPEMISMATCH;
        // Reading the array makes all its objects not yet made. Null entries are written as JSON
        // null, so the others keep their indexes.
        QJsonArray a;
        for (const ComPtr<IDispatch>& p : v.toDispatchArray())
            a.append(p ? objects(p) : QJsonValue());
        *out = a;
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace com
