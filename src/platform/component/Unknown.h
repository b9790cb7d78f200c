#pragma once

#include "Guid.h"
#include "HResult.h"

#include <cstdint>
#include <utility>

namespace com {

inline constexpr Guid IID_IUnknown = Guid::literal("{00000000-0000-0000-C000-000000000046}");

// The root of every interface: interface queries and reference counting.
class IUnknown {
public:
    static constexpr const Guid& iid = IID_IUnknown;

    // On success *ppv holds a new reference; on failure it is cleared.
    virtual HRESULT QueryInterface(const Guid& riid, void** ppv) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Intrusive smart pointer over a reference-counted interface.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p)
        : m_p(p) {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& o)
        : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept
        : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& o)
        : ComPtr(static_cast<T*>(o.get())) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }

    // Adopts a reference that the caller already owns (an out parameter's result).
    static ComPtr adopt(T* p) {
        ComPtr c;
        c.m_p = p;
        return c;
    }

    void reset() {
        if (auto* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // Gives up ownership without releasing.
    T* detach() { return std::exchange(m_p, nullptr); }
    // Releases the current reference and exposes the slot for an out parameter.
    T** put() {
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Queries the held object for another interface; null when it has none.
    template <class U> ComPtr<U> as() const {
        ComPtr<U> out;
        if (m_p)
            m_p->QueryInterface(U::iid, out.putVoid());
        return out;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }

private:
    T* m_p = nullptr;
};

// The module's count of live objects and server locks; the library may unload at zero.
class ModuleLock {
public:
    static void lock();
    static void unlock();
    static long count();
};

} // namespace com
