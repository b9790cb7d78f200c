#pragma once

#include "Dispatch.h"
#include "Unknown.h"

#include <atomic>
#include <utility>

namespace com {

// Implements IUnknown and IDispatch for a class with one dual interface I.
// I declares `static const DispatchTable<I>& dispatchTable()`. A live object holds a
// module lock.
template <class I> class ComObject : public I {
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
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == I::iid) {
            *ppv = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override {
        const std::uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    const InterfaceInfo& typeInfo() const override { return I::dispatchTable().info(); }
    HRESULT Invoke(DispId id, InvokeKind kind, std::span<const Variant> args,
                   Variant* result) override {
        return I::dispatchTable().invoke(*this, id, kind, args, result);
    }

private:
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
