/*
 * Holds one value of a fixed set of kinds and reads, shares or converts it. The typed readers
 * never convert: each looks for its own kind and otherwise gives a neutral value, so convertTo
 * checks the kind first and then builds its result from them. Object arrays sit behind a shared
 * list that can make its objects on demand, and copies of a variant see the same objects. That
 * list does its own locking, while the variant around it has none.
 */
#include "Variant.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <mutex>

namespace com {

QString varTypeName(VarType t) {
    switch (t) {
    case VarType::Empty:
        return QStringLiteral("empty");
    case VarType::Bool:
        return QStringLiteral("boolean");
    case VarType::Int:
        return QStringLiteral("long");
    case VarType::String:
        return QStringLiteral("string");
    case VarType::Dispatch:
        return QStringLiteral("object");
    case VarType::DispatchArray:
        return QStringLiteral("object array");
    case VarType::StringArray:
        return QStringLiteral("string array");
    case VarType::Double:
        return QStringLiteral("double");
    }
    return {};
}

VariantBool Variant::toBool() const {
    if (auto* b = std::get_if<Bool16>(&m_v))
        return b->value;
    return VARIANT_FALSE;
}

// Reads without converting: a variant holding the text "5" gives 0 here, while
// convertTo(VarType::Int) gives 5.
std::int32_t Variant::toInt() const {
    if (auto* i = std::get_if<std::int32_t>(&m_v))
        return *i;
    return 0;
}

QString Variant::toString() const {
    if (auto* s = std::get_if<QString>(&m_v))
        return *s;
    return {};
}

// Null can mean a held null object or another kind of value; type() tells them apart.
ComPtr<IDispatch> Variant::toDispatch() const {
    if (auto* d = std::get_if<ComPtr<IDispatch>>(&m_v))
        return *d;
    return {};
}

// The objects made so far (null where none yet), and what makes the others.
struct Variant::ObjectList {
    // Guards the elements of made and the count in missing. It is held while the source makes an
    // object, and it is not recursive, so a source's make() must not read the same array.
    std::mutex mutex;
    DispatchArray made;
    // How many places the source has still to fill. It stays 0 for an array given complete, even
    // one with null entries.
    std::size_t missing = 0;
    std::shared_ptr<const ObjectSource> source;

    ComPtr<IDispatch> at(std::size_t index) {
        std::lock_guard lock(mutex);
        if (index >= made.size())
            return {};
        if (!made[index])
            take(index);
        return made[index];
    }
    // Of three places with only place 1 filled, missing is 2: the loop makes 0 and 2, and later
    // calls skip the scan. A place the source gives nothing for keeps missing above zero, so it is
    // asked for again on the next call.
    const DispatchArray& all() {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; missing > 0 && i < made.size(); ++i)
            if (!made[i])
                take(i);
        return made;
    }
    // A source may make nothing for a place: that place stays missing, and is not written,
    // so that readers of an array taken whole never race with a later take.
    void take(std::size_t index) {
        // An array given complete has no source; its null entries stay null.
        if (!source)
            return;
        if (ComPtr<IDispatch> object = source->make(index)) {
            made[index] = std::move(object);
            --missing;
        }
    }
};

// The list gets no source and missing stays 0, so the objects are taken exactly as given.
Variant::Variant(DispatchArray a)
    : m_v(Objects{std::make_shared<ObjectList>()}) {
    std::get<Objects>(m_v).list->made = std::move(a);
}

// The source must not be null. Only its size is asked for here; every place starts null and so
// counts as missing.
Variant Variant::fromObjects(std::shared_ptr<const ObjectSource> source) {
    Variant v{DispatchArray()};
    ObjectList& list = *std::get<Objects>(v.m_v).list;
    // The size is read through source before the pointer is moved into the list below.
    list.made.resize(source->size());
    list.missing = list.made.size();
    list.source = std::move(source);
    return v;
}

// The reference points into the shared list, so it lasts only as long as some variant still holds
// that list.
const Variant::DispatchArray& Variant::toDispatchArray() const {
    static const DispatchArray none;
    // A variant moved from keeps its type but no list: it reads as an empty array.
    if (auto* a = std::get_if<Objects>(&m_v); a && a->list)
        return a->list->all();
    return none;
}

std::size_t Variant::arraySize() const {
    if (auto* a = std::get_if<Objects>(&m_v); a && a->list)
        return a->list->made.size(); // fixed when the array was made
    return 0;
}

// Null covers an index past the end, a null entry, a place the source made nothing for, and a
// variant that is no object array.
ComPtr<IDispatch> Variant::arrayItem(std::size_t index) const {
    if (auto* a = std::get_if<Objects>(&m_v); a && a->list)
        return a->list->at(index);
    return {};
}

// The reference points into this variant itself, so assigning to the variant or clearing it ends
// its use.
const QStringList& Variant::toStringArray() const {
    static const QStringList none;
    if (auto* a = std::get_if<QStringList>(&m_v))
        return *a;
    return none;
}

double Variant::toDouble() const {
    if (auto* d = std::get_if<DoubleValue>(&m_v))
        return d->value;
    return 0;
}

namespace {

// Round to nearest, halves to even, within the 32-bit range.
HRESULT doubleToInt(double d, std::int32_t* out) {
    // Not-a-number compares false with both limits below, so it would pass the range test and
    // reach a cast with no defined result.
    if (!std::isfinite(d))
        return DISP_E_OVERFLOW;
    const double r = std::nearbyint(d); // the default rounding mode: halves to even
    // The range is tested after rounding: 2147483647.4 becomes 2147483647 and fits, while
    // 2147483647.5 goes to the even 2147483648 and overflows.
    if (r < double(std::numeric_limits<std::int32_t>::min()) ||
        r > double(std::numeric_limits<std::int32_t>::max()))
        return DISP_E_OVERFLOW;
    *out = std::int32_t(r);
    return S_OK;
}

} // namespace

// On failure *out is left untouched. Each result is computed before it is assigned, so out may
// point to this variant.
HRESULT Variant::convertTo(VarType t, Variant* out) const {
    // Arrays reach their own kind only here. A copied object array shares its list, so no objects
    // are made.
    if (type() == t) {
        *out = *this;
        return S_OK;
    }
    // An absent argument reads as the type's neutral value.
    if (type() == VarType::Empty) {
        switch (t) {
        case VarType::Bool:
            *out = fromBool(false);
            return S_OK;
        case VarType::Int:
            *out = Variant(std::int32_t(0));
            return S_OK;
        case VarType::String:
            *out = Variant(QString());
            return S_OK;
        // Double and Dispatch are answered by the switch below; an array kind ends there as a
        // mismatch.
        default:
            break;
        }
    }
    switch (t) {
    case VarType::Empty:
        *out = Variant();
        return S_OK;
    case VarType::Bool:
        if (type() == VarType::Int) {
            *out = fromBool(toInt() != 0);
            return S_OK;
        }
        // Tests the unrounded value: 0.4 is true here although it converts to the integer 0.
        if (type() == VarType::Double) {
            *out = fromBool(toDouble() != 0);
            return S_OK;
        }
        if (type() == VarType::String) {
            // Blanks around the text and the case of the words do not matter: " TRUE " is true.
            // Text other than these four forms ends as a mismatch.
            const QString s = toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                s == QLatin1String("-1")) {
                *out = fromBool(true);
                return S_OK;
            }
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                s == QLatin1String("0")) {
                *out = fromBool(false);
                return S_OK;
            }
        }
        break;
    case VarType::Int:
        // The 16-bit value is carried over as it stands, so VARIANT_TRUE becomes -1, not 1.
        if (type() == VarType::Bool) {
            *out = Variant(std::int32_t(toBool()));
            return S_OK;
        }
        if (type() == VarType::Double) {
            std::int32_t i = 0;
            if (HRESULT hr = doubleToInt(toDouble(), &i); failed(hr))
                return hr;
            *out = Variant(i);
            return S_OK;
        }
        if (type() == VarType::String) {
            bool ok = false;
            // The whole text must be a decimal integer that fits: " 42 " gives 42, while "2.5" is
            // a mismatch even though the double 2.5 rounds to 2.
            const int v = toString().trimmed().toInt(&ok);
            if (ok) {
                *out = Variant(std::int32_t(v));
                return S_OK;
            }
        }
        break;
    case VarType::String:
        if (type() == VarType::Int) {
            *out = Variant(QString::number(toInt()));
            return S_OK;
        }
        if (type() == VarType::Bool) {
            *out = Variant(toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            return S_OK;
        }
        // Writes the fewest digits that read back as the same double, so 0.1 gives "0.1".
        if (type() == VarType::Double) {
            *out = Variant(QString::number(toDouble(), 'g', QLocale::FloatingPointShortest));
            return S_OK;
        }
        break;
    case VarType::Double:
        if (type() == VarType::Empty) {
            *out = fromDouble(0);
            return S_OK;
        }
        if (type() == VarType::Int) {
            *out = fromDouble(toInt());
            return S_OK;
        }
        if (type() == VarType::Bool) {
            *out = fromDouble(toBool());
            return S_OK;
        }
        if (type() == VarType::String) {
            bool ok = false;
            const double d = toString().trimmed().toDouble(&ok);
            if (ok) {
                *out = fromDouble(d);
                return S_OK;
            }
        }
        break;
    // An absent argument becomes a null object, which has the kind Dispatch and is no longer
    // empty.
    case VarType::Dispatch:
        if (type() == VarType::Empty) {
            *out = Variant(ComPtr<IDispatch>());
            return S_OK;
        }
        break;
    case VarType::DispatchArray:
    case VarType::StringArray:
        break;
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace com
