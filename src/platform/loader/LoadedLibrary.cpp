/*
 * Finds a component library, opens it and calls it through function pointers looked up by name. A
 * Library is handed out only once its required entry points are found; createRaw and resource then
 * go through those pointers. unloadIfUnused closes the library when it reports nothing alive,
 * after which createRaw fails and resource gives no bytes.
 */
#include "LoadedLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>
#include <limits>

namespace loader {

QString defaultLibraryPath() {
    // The link is resolved to the real program file, so neither the working folder nor a symlink
    // used to start the program changes the result.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString programFolder = QFileInfo(self.canonicalFilePath()).absolutePath();
    // A build tree keeps the library beside the programs; an install keeps it in its
    // private folder, at the same place relative to the programs' folder.
    const QString beside = programFolder + QStringLiteral("/libombrel.so");
    const QString installed =
        QDir::cleanPath(programFolder + QStringLiteral("/" DV_LIBDIR_FROM_BINDIR "/libombrel.so"));
    // The installed copy is chosen only when it exists and none lies beside the program; with
    // neither, the path beside the program is returned.
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed;
}

com::Expected<std::unique_ptr<Library>> Library::load(const QString& path) {
    const QFileInfo file(path);
    // A missing file has no canonical path. The absolute one used instead contains a slash, so
    // dlopen does not search the system's library folders for it.
    std::unique_ptr<Library> lib(new Library(
        file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath()));
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(QFile::encodeName(lib->m_path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return com::Failure{com::E_FAIL, QString::fromLocal8Bit(dlerror())};
    lib->m_getClassObject =
        reinterpret_cast<dv::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    lib->m_canUnload = reinterpret_cast<dv::DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
    lib->m_register = reinterpret_cast<dv::DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
    lib->m_unregister =
        reinterpret_cast<dv::DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
    lib->m_getResource = reinterpret_cast<dv::DllGetResourceFn>(dlsym(handle, "DllGetResource"));
    // DllGetResource is optional: without it, resource() gives no bytes.
    if (!lib->m_getClassObject || !lib->m_canUnload || !lib->m_register || !lib->m_unregister) {
        dlclose(handle);
        return com::Failure{com::E_FAIL,
                            QStringLiteral("%1 is not a component library").arg(lib->m_path)};
    }
    lib->m_handle = handle;
    return lib;
}

// Does not call dlclose, so objects still alive keep the code they run.
Library::~Library() = default;

bool Library::unloadIfUnused() {
    // The handle is tested first, since m_canUnload is null after an unload.
    if (!m_handle || m_canUnload() != com::S_OK)
        return false;
    dlclose(m_handle);
    m_handle = nullptr;
    // These pointers lead into code that may now be unmapped; null lets createRaw and resource
    // notice.
    m_getClassObject = nullptr;
    m_canUnload = nullptr;
    m_register = nullptr;
    m_unregister = nullptr;
    m_getResource = nullptr;
    return true;
}

QByteArray Library::resource(const char* type, int id) const {
    if (!m_getResource)
        return {};
    // The first call, with no buffer, only learns the size; the second fills a buffer of that
    // size.
    const std::size_t size = m_getResource(type, id, nullptr, 0);
    if (size == 0 || size > std::size_t(std::numeric_limits<int>::max()))
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // A resource does not change while the library is loaded; the second answer is the same.
    m_getResource(type, id, bytes.data(), size);
    return bytes;
}

QString Library::folder() const {
    return QFileInfo(m_path).absolutePath();
}

// *ppv is null unless an object was made. The factory is needed only for this call and is released
// on return.
com::HRESULT Library::createRaw(const com::Guid& clsid, const com::Guid& iid, void** ppv) {
    *ppv = nullptr;
    if (!m_getClassObject)
        return com::E_FAIL;
    com::ComPtr<com::IClassFactory> factory;
    const com::HRESULT hr = m_getClassObject(&clsid, &com::IID_IClassFactory, factory.putVoid());
    if (com::failed(hr))
        return hr;
    return factory->CreateInstance(nullptr, iid, ppv);
}

} // namespace loader
