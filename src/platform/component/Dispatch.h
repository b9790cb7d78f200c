#pragma once

#include "IDispatch.h"
#include "Variant.h"

#include <QString>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace com {

// A window handle as an operation's argument: a 32-bit integer to its callers, marked in
// the member table so that a host can tell the handles a script passes from other numbers.
struct WindowArg {
    std::int32_t value = 0;
    WindowArg(std::int32_t v = 0)
        : value(v) {}
    operator std::int32_t() const { return value; }
};

// One member of a dual interface as the type library describes it.
struct MemberInfo {
    QString name;
    DispId id = 0;
    InvokeKind kind = InvokeKind::Method;
    std::vector<VarType> args;
    // VarType::Empty when the member has no result.
    VarType result = VarType::Empty;
    // For each of args: whether it is a window handle.
    std::vector<bool> windowArgs;
};

// The member table of one dual interface: the content of our type library.
class InterfaceInfo {
public:
    InterfaceInfo(QString name, const Guid& iid, std::vector<MemberInfo> members)
        : m_name(std::move(name))
        , m_iid(iid)
        , m_members(std::move(members)) {}

    const QString& name() const { return m_name; }
    const Guid& iid() const { return m_iid; }
    const std::vector<MemberInfo>& members() const { return m_members; }

    // Member by dispatch id and kind; null when there is none.
    const MemberInfo* find(DispId id, InvokeKind kind) const;
    // Member by name (case-insensitive) and kind; null when there is none.
    const MemberInfo* find(QStringView name, InvokeKind kind) const;

private:
    QString m_name;
    Guid m_iid;
    std::vector<MemberInfo> m_members;
};

namespace detail {

// How one C++ parameter type travels in a variant.
template <class T> struct InArg;
template <> struct InArg<const QString&> {
    static constexpr VarType type = VarType::String;
    static QString get(const Variant& v) { return v.toString(); }
};
template <> struct InArg<std::int32_t> {
    static constexpr VarType type = VarType::Int;
    static std::int32_t get(const Variant& v) { return v.toInt(); }
};
template <> struct InArg<WindowArg> {
    static constexpr VarType type = VarType::Int;
    static WindowArg get(const Variant& v) { return WindowArg(v.toInt()); }
};
template <> struct InArg<double> {
    static constexpr VarType type = VarType::Double;
    static double get(const Variant& v) { return v.toDouble(); }
};
template <> struct InArg<VariantBool> {
    static constexpr VarType type = VarType::Bool;
    static VariantBool get(const Variant& v) { return v.toBool(); }
};
template <class I>
requires std::is_base_of_v<IDispatch, I>
struct InArg<I*> {
    static constexpr VarType type = VarType::Dispatch;
    // Holds the queried reference for the duration of the call.
    struct Holder {
        ComPtr<I> p;
        operator I*() const { return p.get(); }
    };
    static Holder get(const Variant& v) { return Holder{v.toDispatch().template as<I>()}; }
};

template <class T> struct OutArg { static constexpr bool isOut = false; };
template <> struct OutArg<QString*> {
    static constexpr bool isOut = true;
    static constexpr VarType type = VarType::String;
    using Storage = QString;
    static QString* pass(Storage& s) { return &s; }
    static Variant wrap(Storage& s) { return Variant(s); }
};
template <> struct OutArg<std::int32_t*> {
    static constexpr bool isOut = true;
    static constexpr VarType type = VarType::Int;
    using Storage = std::int32_t;
    static std::int32_t* pass(Storage& s) { return &s; }
    static Variant wrap(Storage& s) { return Variant(s); }
};
template <> struct OutArg<double*> {
    static constexpr bool isOut = true;
    static constexpr VarType type = VarType::Double;
    using Storage = double;
    static double* pass(Storage& s) { return &s; }
    static Variant wrap(Storage& s) { return Variant::fromDouble(s); }
};
template <> struct OutArg<VariantBool*> {
    static constexpr bool isOut = true;
    static constexpr VarType type = VarType::Bool;
    using Storage = VariantBool;
    static VariantBool* pass(Storage& s) { return &s; }
    static Variant wrap(Storage& s) { return Variant::fromVariantBool(s); }
};
template <> struct OutArg<Variant*> {
    static constexpr bool isOut = true;
    // A variant result may hold any type; the table records it as such.
    static constexpr VarType type = VarType::Empty;
    using Storage = Variant;
    static Variant* pass(Storage& s) { return &s; }
    static Variant wrap(Storage& s) { return s; }
};
template <class I>
requires std::is_base_of_v<IDispatch, I>
struct OutArg<I**> {
    static constexpr bool isOut = true;
    static constexpr VarType type = VarType::Dispatch;
    struct Storage {
        I* p = nullptr;
    };
    static I** pass(Storage& s) { return &s.p; }
    // The callee's reference moves into the variant.
    static Variant wrap(Storage& s) { return Variant(ComPtr<IDispatch>::adopt(s.p)); }
};

template <class... Ps> constexpr std::size_t countIn() {
    return ((OutArg<Ps>::isOut ? 0 : 1) + ... + 0);
}

template <class... Ps> constexpr VarType resultType() {
    VarType t = VarType::Empty;
    (
        [&] {
            if constexpr (OutArg<Ps>::isOut)
                t = OutArg<Ps>::type;
        }(),
        ...);
    return t;
}

template <class... Ps> std::vector<VarType> argTypes() {
    std::vector<VarType> types;
    (
        [&] {
            if constexpr (!OutArg<Ps>::isOut)
                types.push_back(InArg<Ps>::type);
        }(),
        ...);
    return types;
}

template <class... Ps> std::vector<bool> windowArgs() {
    std::vector<bool> marks;
    (
        [&] {
            if constexpr (!OutArg<Ps>::isOut)
                marks.push_back(std::is_same_v<Ps, WindowArg>);
        }(),
        ...);
    return marks;
}

// Calls fn with the in-arguments taken from args in order and the single out-argument,
// if any, written to *result.
template <class I, class... Ps>
HRESULT call(I& self, HRESULT (I::*fn)(Ps...), std::span<const Variant> args, Variant* result) {
    static_assert(countIn<Ps...>() + 1 >= sizeof...(Ps), "a member has at most one out-argument");
    std::size_t next = 0;
    Variant out;
    auto prepare = [&]<class P>(std::type_identity<P>) {
        if constexpr (OutArg<P>::isOut)
            return typename OutArg<P>::Storage{};
        else
            return InArg<P>::get(args[next++]);
    };
    // Braced initialisation evaluates the arguments left to right.
    std::tuple<decltype(prepare(std::type_identity<Ps>{}))...> params{
        prepare(std::type_identity<Ps>{})...};
    auto invokeAll = [&]<std::size_t... N>(std::index_sequence<N...>) {
        return (self.*fn)([&]() -> decltype(auto) {
            using P = std::tuple_element_t<N, std::tuple<Ps...>>;
            if constexpr (OutArg<P>::isOut)
                return OutArg<P>::pass(std::get<N>(params));
            else
                return (std::get<N>(params));
        }()...);
    };
    HRESULT hr = invokeAll(std::index_sequence_for<Ps...>{});
    auto wrapAll = [&]<std::size_t... N>(std::index_sequence<N...>) {
        (
            [&] {
                using P = std::tuple_element_t<N, std::tuple<Ps...>>;
                if constexpr (OutArg<P>::isOut)
                    out = OutArg<P>::wrap(std::get<N>(params));
            }(),
            ...);
    };
    wrapAll(std::index_sequence_for<Ps...>{});
    if (result)
        *result = std::move(out);
    return hr;
}

} // namespace detail

// The member table of interface I bound to its virtual operations: declares each member
// once, and answers Invoke for every object that implements I.
template <class I> class DispatchTable {
public:
    using Caller = std::function<HRESULT(I&, std::span<const Variant>, Variant*)>;

    // A method.
    template <class... Ps>
    DispatchTable& method(const char* name, DispId id, HRESULT (I::*fn)(Ps...)) {
        return add(name, id, InvokeKind::Method, fn);
    }
    // The get half of a property.
    template <class... Ps>
    DispatchTable& get(const char* name, DispId id, HRESULT (I::*fn)(Ps...)) {
        return add(name, id, InvokeKind::PropertyGet, fn);
    }
    // The put half of a property.
    template <class... Ps>
    DispatchTable& put(const char* name, DispId id, HRESULT (I::*fn)(Ps...)) {
        return add(name, id, InvokeKind::PropertyPut, fn);
    }

    // Freezes the table into the interface's type information.
    DispatchTable& done(const char* interfaceName) {
        m_info = std::make_shared<const InterfaceInfo>(QString::fromLatin1(interfaceName), I::iid,
                                                       m_members);
        return *this;
    }

    const InterfaceInfo& info() const { return *m_info; }

    HRESULT invoke(I& self, DispId id, InvokeKind kind, std::span<const Variant> args,
                   Variant* result) const {
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            const MemberInfo& m = m_members[i];
            if (m.id != id || m.kind != kind)
                continue;
            if (args.size() != m.args.size())
                return DISP_E_BADPARAMCOUNT;
            std::vector<Variant> converted(args.size());
            for (std::size_t a = 0; a < args.size(); ++a) {
                HRESULT hr = args[a].convertTo(m.args[a], &converted[a]);
                if (failed(hr))
                    return hr;
            }
            return m_callers[i](self, converted, result);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    template <class... Ps>
    DispatchTable& add(const char* name, DispId id, InvokeKind kind, HRESULT (I::*fn)(Ps...)) {
        m_members.push_back(MemberInfo{QString::fromLatin1(name), id, kind,
                                       detail::argTypes<Ps...>(), detail::resultType<Ps...>(),
                                       detail::windowArgs<Ps...>()});
        m_callers.push_back([fn](I& self, std::span<const Variant> args, Variant* result) {
            return detail::call(self, fn, args, result);
        });
        return *this;
    }

    std::vector<MemberInfo> m_members;
    std::vector<Caller> m_callers;
    std::shared_ptr<const InterfaceInfo> m_info;
};

} // namespace com
