/*
 * Answers interface queries, counts references and passes server locks on to the module for the
 * class factories.
 */
#include "ClassFactory.h"

namespace com {

HRESULT ClassFactoryBase::QueryInterface(const Guid& riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t ClassFactoryBase::Release() {
    // Kept in a local because m_refs is gone once the object deletes itself.
    const std::uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ClassFactoryBase::LockServer(bool lock) {
    if (lock)
        ModuleLock::lock();
    else
        ModuleLock::unlock();
    return S_OK;
}

} // namespace com
