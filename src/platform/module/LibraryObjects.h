#pragma once

#include "platform/component/Unknown.h"

#include <QString>
#include <functional>

namespace dv::library {

// Makes an object of one of the library's classes through its class object, as every
// creator inside the library does, so the single instances are shared.
using Creator =
    std::function<com::HRESULT(const com::Guid& clsid, const com::Guid& iid, void** ppv)>;

// Installed by the module when it is loaded; tests install their own.
void setCreator(Creator creator);
// The library file's full path, from which page addresses are formed.
void setPath(const QString& path);
QString path();

// A new reference to an instance of clsid as I; null (with *status) when that fails or
// no creator is installed.
com::HRESULT createRaw(const com::Guid& clsid, const com::Guid& iid, void** ppv);
template <class I> com::ComPtr<I> create(const com::Guid& clsid, com::HRESULT* status = nullptr) {
    void* raw = nullptr;
    const com::HRESULT hr = createRaw(clsid, I::iid, &raw);
    if (status)
        *status = hr;
    return com::succeeded(hr) ? com::ComPtr<I>::adopt(static_cast<I*>(raw)) : com::ComPtr<I>();
}

} // namespace dv::library
