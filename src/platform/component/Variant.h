#pragma once

#include "HResult.h"
#include "IDispatch.h"
#include "Unknown.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace com {

// The kinds of value a variant holds; also the declared types of dispatch members.
enum class VarType {
    Empty,
    Bool,
    Int,
    String,
    Dispatch,
    DispatchArray,
    StringArray,
    Double,
};

QString varTypeName(VarType t);

// A 16-bit boolean kept apart from integers inside a variant.
struct Bool16 {
    VariantBool value = VARIANT_FALSE;
    friend bool operator==(Bool16, Bool16) = default;
};

// What an object array makes its objects from when a caller takes them
// (Variant::fromObjects): the count is known at once, each object is made at most once.
// A source keeps what it needs itself, so later changes elsewhere do not show in it.
class ObjectSource {
public:
    virtual ~ObjectSource() = default;
    virtual std::size_t size() const = 0;
    // The object at index, below size().
    virtual ComPtr<IDispatch> make(std::size_t index) const = 0;
};

// A value crossing a dispatch interface. "Empty" stays distinct from an array,
// and an array is one-dimensional and zero-based.
class Variant {
public:
    using DispatchArray = std::vector<ComPtr<IDispatch>>;

    Variant() = default;
    static Variant fromBool(bool b) { return Variant(Bool16{toVariantBool(b)}); }
    static Variant fromVariantBool(VariantBool b) { return Variant(Bool16{b}); }
    Variant(std::int32_t i)
        : m_v(i) {}
    Variant(const QString& s)
        : m_v(s) {}
    Variant(const char* s)
        : m_v(QString::fromUtf8(s)) {}
    Variant(ComPtr<IDispatch> d)
        : m_v(std::move(d)) {}
    Variant(DispatchArray a);
    // An object array whose objects are made when a caller first takes them.
    static Variant fromObjects(std::shared_ptr<const ObjectSource> source);
    Variant(QStringList a)
        : m_v(std::move(a)) {}
    // Scripts' numbers; a named constructor keeps integers from turning into doubles.
    static Variant fromDouble(double d) { return Variant(DoubleValue{d}); }

    VarType type() const { return static_cast<VarType>(m_v.index()); }
    bool isEmpty() const { return type() == VarType::Empty; }

    // Typed access; each returns a neutral value when the variant holds another type.
    VariantBool toBool() const;
    std::int32_t toInt() const;
    QString toString() const;
    ComPtr<IDispatch> toDispatch() const;
    // Makes every object of an array not yet taken.
    const DispatchArray& toDispatchArray() const;
    // An array's count, and one of its objects (null past the end), making no other.
    std::size_t arraySize() const;
    ComPtr<IDispatch> arrayItem(std::size_t index) const;
    const QStringList& toStringArray() const;
    double toDouble() const;

    // Converts to the declared type as a dispatch call does: numbers, booleans and
    // numeric strings convert; anything else fails with DISP_E_TYPEMISMATCH.
    // A double becomes an integer rounded to nearest, halves to even (as the platform's
    // variant conversion does: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2); one outside the 32-bit
    // range, infinite or not a number fails with DISP_E_OVERFLOW. A boolean becomes the
    // text "True" or "False".
    HRESULT convertTo(VarType t, Variant* out) const;

    void clear() { m_v = std::monostate{}; }

private:
    struct DoubleValue {
        double value = 0;
    };
    struct ObjectList;
    // Copies share the list, as copies of an array share its objects.
    struct Objects {
        std::shared_ptr<ObjectList> list;
    };
    explicit Variant(Bool16 b)
        : m_v(b) {}
    explicit Variant(DoubleValue d)
        : m_v(d) {}
    // Alternatives in the order of VarType.
    std::variant<std::monostate, Bool16, std::int32_t, QString, ComPtr<IDispatch>, Objects,
                 QStringList, DoubleValue>
        m_v;
};

} // namespace com
