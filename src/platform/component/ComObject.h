#pragma once

#include "Dispatch.h"
#include "Interfaces.h"
#include "Unknown.h"

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

namespace com {

// Implements IUnknown for a class that implements the interfaces Is, and IDispatch when
// one of them is dual: the first dual interface declares
// `static const DispatchTable<I>& dispatchTable()` and answers for IDispatch. A query
// finds each listed interface and the bases it declares; IUnknown is the first
// interface's. A live object holds a module lock.
template <class... Is> class ComObject : public detail::ObjectBase<Is...> {
    static_assert(sizeof...(Is) > 0, "an object implements at least one interface");
    using First = std::tuple_element_t<0, std::tuple<Is...>>;
    using Dual = typename detail::FirstDual<Is...>::type;

public:
public:
    ComObject() { ModuleLock::lock(); }
    ~ComObject() override { ModuleLock::unlock(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Creates an object with one reference owned by the returned pointer.
    template <class Derived, class... Args> static ComPtr<Derived> make(Args&&... args) {
        return ComPtr<Derived>::adopt(new Derived(std::forward<Args>(args)...));
    }

    // Second-phase construction run by class objects; a failure status fails the creation.
    virtual HRESULT finalConstruct() { return S_OK; }

    HRESULT QueryInterface(const Guid& riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = find(riid);
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override {
        const std::uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    void* find(const Guid& riid) {
        if (riid == IID_IUnknown)
            return static_cast<IUnknown*>(static_cast<First*>(this));
        if constexpr (!std::is_void_v<Dual>) {
            if (riid == IID_IDispatch)
                return static_cast<IDispatch*>(static_cast<Dual*>(this));
        }
        void* found = nullptr;
        ((found = found ? found : detail::findInterface<Is>(static_cast<Is*>(this), riid)), ...);
        return found;
    }

    // New objects start at one reference, handed to their creator.
    std::atomic<std::uint32_t> m_refs{1};
};

// The process-wide instance of T held by its class object: references lock the module
// while they are held, and releasing the last one never destroys it.
template <class T> class Singleton final : public T {
public:
    template <class... Args>
    explicit Singleton(Args&&... args)
        : T(std::forward<Args>(args)...) {
        // Only outstanding references count as locks, not the instance's existence.
        ModuleLock::unlock();
    }
    ~Singleton() override { ModuleLock::lock(); }

    std::uint32_t AddRef() override {
        ModuleLock::lock();
        return 2;
    }
    std::uint32_t Release() override {
        ModuleLock::unlock();
        return 1;
    }
};

} // namespace com
