#pragma once

#include "ComObject.h"
#include "Unknown.h"

#include <memory>

namespace com {

inline constexpr Guid IID_IClassFactory = Guid::literal("{00000001-0000-0000-C000-000000000046}");

// Creates instances of one class.
class IClassFactory : public IUnknown {
public:
    static constexpr const Guid& iid = IID_IClassFactory;
    // outer is the controlling object for aggregation; none of our classes supports it.
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& riid, void** ppv) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// Reference counting and LockServer shared by the class objects. Class objects live in
// the module's map until it terminates and hold no module lock themselves.
class ClassFactoryBase : public IClassFactory {
public:
    HRESULT QueryInterface(const Guid& riid, void** ppv) override;
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override;
    HRESULT LockServer(bool lock) override;

private:
    std::atomic<std::uint32_t> m_refs{1};
};

// A new instance of T for every request.
template <class T> class ClassFactory final : public ClassFactoryBase {
public:
    HRESULT CreateInstance(IUnknown* outer, const Guid& riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<T> obj = ComPtr<T>::adopt(new (std::nothrow) T());
        if (!obj)
            return E_FAIL;
        if (HRESULT hr = obj->finalConstruct(); failed(hr))
            return hr;
        return obj->QueryInterface(riid, ppv);
    }
};

// Holds the one instance of T, built with the class object; every creator shares it.
template <class T> class SingletonClassFactory final : public ClassFactoryBase {
public:
    SingletonClassFactory()
        : m_instance(std::make_unique<Singleton<T>>()) {
        m_constructed = m_instance->finalConstruct();
    }

    HRESULT CreateInstance(IUnknown* outer, const Guid& riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (failed(m_constructed))
            return m_constructed;
        return m_instance->QueryInterface(riid, ppv);
    }

private:
    std::unique_ptr<Singleton<T>> m_instance;
    HRESULT m_constructed = S_OK;
};

} // namespace com
