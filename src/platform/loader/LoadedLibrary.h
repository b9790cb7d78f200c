#pragma once

#include "platform/component/ClassFactory.h"
#include "platform/component/Expected.h"
#include "platform/loader/EntryPoints.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace loader {

// The component library, loaded as a host loads it: dlopen, then class objects.
class Library {
public:
    // Loads path; fails (E_FAIL) saying why when it cannot be loaded or is no component
    // library.
    static com::Expected<std::unique_ptr<Library>> load(const QString& path);
    // Leaves the library loaded: objects it made may still be referenced by statics.
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // The library's canonical path and its folder, where the stores live.
    const QString& path() const { return m_path; }
    QString folder() const;

    // Creates an instance of a class through its class object; null on failure.
    template <class I>
    com::ComPtr<I> create(const com::Guid& clsid, com::HRESULT* status = nullptr) {
        com::ComPtr<I> out;
        const com::HRESULT hr = createRaw(clsid, I::iid, out.putVoid());
        if (status)
            *status = hr;
        return out;
    }

    com::HRESULT registerServer() { return m_register(); }
    com::HRESULT unregisterServer() { return m_unregister(); }
    // S_OK when no object or lock of the library is alive.
    com::HRESULT canUnloadNow() { return m_canUnload ? m_canUnload() : com::S_FALSE; }
    // Unloads the library when canUnloadNow allows it; true when it was unloaded.
    bool unloadIfUnused();

    // The library's resource of a type and number, read through its accessor; empty when
    // the library has none or exports no accessor.
    QByteArray resource(const char* type, int id) const;

private:
    explicit Library(QString path)
        : m_path(std::move(path)) {}
    com::HRESULT createRaw(const com::Guid& clsid, const com::Guid& iid, void** ppv);

    void* m_handle = nullptr;
    QString m_path;
    dv::DllGetClassObjectFn m_getClassObject = nullptr;
    dv::DllCanUnloadNowFn m_canUnload = nullptr;
    dv::DllRegisterServerFn m_register = nullptr;
    dv::DllUnregisterServerFn m_unregister = nullptr;
    // Optional: libraries without resources need not export it.
    dv::DllGetResourceFn m_getResource = nullptr;
};

// The library beside the running program, or else the one in the private library folder
// of an installed program.
QString defaultLibraryPath();

} // namespace loader
