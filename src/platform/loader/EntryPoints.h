#pragma once

#include "platform/component/Guid.h"
#include "platform/component/HResult.h"

#include <cstddef>

// The library's entry points, as a host finds them with dlsym.
extern "C" {
// The class object of a class, queried for riid; CLASS_E_CLASSNOTAVAILABLE when the
// library offers none for rclsid.
com::HRESULT DllGetClassObject(const com::Guid* rclsid, const com::Guid* riid, void** ppv);
// S_OK (0) when no object or server lock is alive, otherwise S_FALSE (1).
com::HRESULT DllCanUnloadNow();
// Writes the registration of every class, the type library and the toolbar key.
com::HRESULT DllRegisterServer();
// Removes what DllRegisterServer wrote (except keys marked never to be removed).
com::HRESULT DllUnregisterServer();
// Copies the library's resource of a type ("HTML") and number into buffer, at most size
// bytes, and returns the resource's full size; 0 when the library has none. A host asks
// with no buffer first to learn the size.
std::size_t DllGetResource(const char* type, int id, void* buffer, std::size_t size);
}

namespace dv {
using DllGetClassObjectFn = decltype(&DllGetClassObject);
using DllCanUnloadNowFn = decltype(&DllCanUnloadNow);
using DllRegisterServerFn = decltype(&DllRegisterServer);
using DllUnregisterServerFn = decltype(&DllUnregisterServer);
using DllGetResourceFn = decltype(&DllGetResource);
} // namespace dv
