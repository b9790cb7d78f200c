// The library's entry points, its object map of class objects, and its registration.
#include "ClassRegistration.h"
#include "ModulePath.h"
#include "Registrar.h"
#include "TypeLibrary.h"
#include "TypeLibraryRegistration.h"
#include "archive/XDatabase.h"
#include "core/CypherType.h"
#include "core/Gematria.h"
#include "cypherdb/CypherDatabase.h"
#include "cypherdb/views/CypherDialogs.h"
#include "navigation/Browser.h"
#include "pages/PageControlClasses.h"
#include "pages/views/PageDialogViews.h"
#include "platform/component/ClassFactory.h"
#include "platform/loader/EntryPoints.h"
#include "platform/module/LibraryObjects.h"
#include "platform/module/Resources.h"
#include "platform/ui/qt/QtUi.h"
#include "prefs/LetterSetting.h"
#include "toolbar/NumyxBar.h"
#include "toolbar/WordDialog.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace dv {

namespace {

const QString kToolbarKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar");

// The class objects made so far; they (and the single instances inside them) live until
// the library is unloaded.
struct ClassObjects {
    std::mutex lock;
    std::map<com::Guid, com::ComPtr<com::IClassFactory>> made;
};

ClassObjects& classObjects() {
    static ClassObjects objects;
    return objects;
}

// An instance of one of the library's classes through its class object, so that the
// shared ones are shared with every other creator.
com::HRESULT createInstance(const com::Guid& clsid, const com::Guid& iid, void** ppv) {
    com::ComPtr<com::IClassFactory> factory;
    if (const com::HRESULT hr =
            DllGetClassObject(&clsid, &com::IID_IClassFactory, factory.putVoid());
        com::failed(hr))
        return hr;
    return factory->CreateInstance(nullptr, iid, ppv);
}

template <class Control> com::ComPtr<com::IClassFactory> controlFactory() {
    return com::ComPtr<com::IClassFactory>::adopt(new com::ClassFactory<Control>());
}

// The class object of the page control that shows an addressable page.
com::ComPtr<com::IClassFactory> pageControlClassObject(int page) {
    switch (page) {
    case kAboutPage:
        return controlFactory<AboutPageControl>();
    case kMaintenancePage:
        return controlFactory<MaintenancePageControl>();
    case kCypherPage:
        return controlFactory<CypherPageControl>();
    case kArchivePage:
        return controlFactory<ArchivePageControl>();
    case kUploadPage:
        return controlFactory<UploadStatusPageControl>();
    case kDescriptionPage:
        return controlFactory<DescriptionPageControl>();
    case kIdenticalValuesPage:
        return controlFactory<IdenticalValuesPageControl>();
    case kPreferencesPage:
        return controlFactory<PreferencesPageControl>();
    default:
        return {};
    }
}

// A class object for an entry of the object map; null for classes without one here.
com::ComPtr<com::IClassFactory> makeClassObject(const ClassEntry& e) {
    auto normal = [](auto* f) { return com::ComPtr<com::IClassFactory>::adopt(f); };
    if (e.clsid == CLSID_NumyxBar)
        return normal(new com::ClassFactory<NumyxBar>());

    if (const std::optional<PageInfo> page = findPageOfControl(e.clsid))
        return pageControlClassObject(page->page);
    if (e.clsid == CLSID_Gematria)
        return normal(new com::ClassFactory<Gematria>());
    if (e.clsid == CLSID_CypherType)
        return normal(new com::ClassFactory<CypherType>());
    if (e.clsid == CLSID_XObject)
        return normal(new com::ClassFactory<XObject>());
    if (e.clsid == CLSID_Browser)
        return normal(new com::SingletonClassFactory<Browser>());
    if (e.clsid == CLSID_XDatabase)
        return normal(new com::SingletonClassFactory<XDatabase>());
    if (e.clsid == CLSID_CypherDatabase)
        return normal(new com::SingletonClassFactory<CypherDatabase>());
    return {};
}

// The Qt UI services in a widgets application, the console ones everywhere else.
void chooseUiServices() {
    static std::once_flag once;
    std::call_once(once, [] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && app->inherits("QApplication")) {
            ui::setServices(std::make_unique<ui::QtUi>());
            registerCypherDialogViews();
            registerWordDialogView();

            registerPageDialogViews();
        }
    });
}

// The pages make the shared objects through the class objects, as every creator does.
void installLibraryServices() {
    static std::once_flag once;
    std::call_once(once, [] {
        library::setPath(modulePath());
        library::setCreator(createInstance);
        // Every host values through the library's cypher objects, so the letter setting is
        // followed here once for all of them.
        setLetterRuleSource(&letterRuleSetting);
    });
}

com::Expected<Script> classScript(const ClassEntry& e) {
    return parseScript(classRegistrationScript(e), modulePath());
}

} // namespace

} // namespace dv

using namespace dv;

extern "C" __attribute__((visibility("default"))) com::HRESULT
DllGetClassObject(const com::Guid* rclsid, const com::Guid* riid, void** ppv) {
    if (!ppv)
        return com::E_POINTER;
    *ppv = nullptr;
    if (!rclsid || !riid)
        return com::E_INVALIDARG;
    const ClassEntry* entry = findClass(*rclsid);
    if (!entry || entry->factory == FactoryKind::None)
        return com::CLASS_E_CLASSNOTAVAILABLE;
    chooseUiServices();
    installLibraryServices();
    ClassObjects& objects = classObjects();
    std::lock_guard lock(objects.lock);
    auto it = objects.made.find(*rclsid);
    if (it == objects.made.end()) {
        com::ComPtr<com::IClassFactory> made = makeClassObject(*entry);
        if (!made)
            return com::CLASS_E_CLASSNOTAVAILABLE;
        it = objects.made.emplace(*rclsid, std::move(made)).first;
    }
    return it->second->QueryInterface(*riid, ppv);
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() {
    return com::ModuleLock::count() == 0 ? com::S_OK : com::S_FALSE;
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
    // One write of each registry file for the whole registration.
    reg::Batch batch{reg::Root::ClassesRoot, reg::Root::LocalMachine};
    reg::Key toolbar;
    if (reg::Key::create(reg::Root::LocalMachine, kToolbarKey, &toolbar) == reg::ERROR_SUCCESS)
        toolbar.setValue(objectMap().front().clsid.toString(), reg::Value::binary({}));
    toolbar.close();
    for (const ClassEntry& e : objectMap()) {
        const auto script = classScript(e);
        if (!script)
            return script.error().code;
        if (const auto written = registerScript(*script); !written)
            return written.error().code;
    }
    if (const auto written = registerScript(typeLibraryScript(modulePath())); !written)
        return written.error().code;
    return batch.commit() == reg::ERROR_SUCCESS ? com::S_OK : com::E_FAIL;
}

extern "C" __attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() {
    reg::Batch batch{reg::Root::ClassesRoot, reg::Root::LocalMachine};
    reg::Key toolbar;
    if (reg::Key::create(reg::Root::LocalMachine, kToolbarKey, &toolbar) == reg::ERROR_SUCCESS)
        toolbar.deleteValue(objectMap().front().clsid.toString());
    toolbar.close();
    for (const ClassEntry& e : objectMap()) {
        const auto script = classScript(e);
        if (!script)
            return script.error().code;
        unregisterScript(*script);
    }
    unregisterScript(typeLibraryScript(modulePath()));
    return batch.commit() == reg::ERROR_SUCCESS ? com::S_OK : com::E_FAIL;
}

extern "C" __attribute__((visibility("default"))) std::size_t
DllGetResource(const char* type, int id, void* buffer, std::size_t size) {
    if (!type)
        return 0;
    const QByteArray bytes = loadResource(QString::fromLatin1(type), id);
    if (buffer && size > 0)
        std::memcpy(buffer, bytes.constData(), std::min(size, std::size_t(bytes.size())));
    return std::size_t(bytes.size());
}
