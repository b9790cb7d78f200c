#pragma once

#include "Dispatch.h"
#include "Unknown.h"

#include <tuple>
#include <type_traits>

namespace com {

// Declares the interfaces an interface extends, so that a query for one of them finds it:
//   class IDeskBand : public IDockingWindow {
//   public:
//       using bases = com::Bases<IDeskBand, IDockingWindow>;
// Naming the interface itself first lets the compiler catch a `bases` inherited from a
// base interface by mistake. IUnknown is never listed; IDispatch is implied for an
// interface that derives from it and declares no bases.
template <class Self, class... Bs> struct Bases {
    using self = Self;
    using list = std::tuple<Bs...>;
    static_assert((std::is_base_of_v<Bs, Self> && ...), "a base must be a base class");
};

namespace detail {

template <class I>
concept DeclaresBases = requires {
    typename I::bases::self;
};

template <class I> struct DirectBases {
    using type =
        std::conditional_t<std::is_base_of_v<IDispatch, I> && !std::is_same_v<I, IDispatch>,
                           std::tuple<IDispatch>, std::tuple<>>;
};
template <DeclaresBases I> struct DirectBases<I> {
    static_assert(std::is_same_v<typename I::bases::self, I>,
                  "the interface inherits `bases` from a base interface: declare its own");
    using type = typename I::bases::list;
};

// The pointer to interface `riid` reached from p through I and its declared bases, or null.
template <class I> void* findInterface(I* p, const Guid& riid) {
    if (riid == I::iid)
        return p;
    void* found = nullptr;
    [&]<class... Bs>(std::tuple<Bs...>*) {
        ((found = found ? found : findInterface<Bs>(static_cast<Bs*>(p), riid)), ...);
    }(static_cast<typename DirectBases<I>::type*>(nullptr));
    return found;
}

template <class... Is> struct FirstDual { using type = void; };
template <class I, class... Is> struct FirstDual<I, Is...> {
    using type =
        std::conditional_t<std::is_base_of_v<IDispatch, I>, I, typename FirstDual<Is...>::type>;
};

// The interfaces an object implements, side by side.
template <class... Is> class Implements : public Is... {};

// Answers IDispatch through the object's first dual interface D.
template <class Base, class D> class DualImpl : public Base {
public:
    const InterfaceInfo& typeInfo() const override { return D::dispatchTable().info(); }
    HRESULT Invoke(DispId id, InvokeKind kind, std::span<const Variant> args,
                   Variant* result) override {
        return D::dispatchTable().invoke(static_cast<D&>(*this), id, kind, args, result);
    }
};

template <class... Is>
using ObjectBase =
    std::conditional_t<std::is_void_v<typename FirstDual<Is...>::type>, Implements<Is...>,
                       DualImpl<Implements<Is...>, typename FirstDual<Is...>::type>>;

} // namespace detail
} // namespace com
