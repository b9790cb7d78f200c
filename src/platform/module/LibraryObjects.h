#pragma once

#include "platform/component/Expected.h"
#include "platform/component/Guid.h"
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

// Hands the class object's answer on as it is; E_FAIL when no creator is installed.
com::HRESULT createRaw(const com::Guid& clsid, const com::Guid& iid, void** ppv);
// A new reference to an instance of clsid as I, or why none could be made (no creator, or
// the class object's refusal).
template <class I> com::Expected<com::ComPtr<I>> create(const com::Guid& clsid) {
    void* raw = nullptr;
    const com::HRESULT hr = createRaw(clsid, I::iid, &raw);
    if (com::failed(hr) || !raw)
        return com::Failure{com::failed(hr) ? hr : com::E_FAIL,
                            QStringLiteral("The library could not make an object of class %1.")
                                .arg(clsid.toString())};
    return com::ComPtr<I>::adopt(static_cast<I*>(raw));
}

} // namespace dv::library
