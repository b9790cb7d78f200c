/*
 * Loads a private copy of libombrel.so with dlopen and tests it from outside through its exported
 * entry points, next to tests that call the registration script and resource functions linked into
 * the test itself. initTestCase has to succeed first, because it fills the function pointers that
 * create() and the other tests call through. The library stays loaded for the whole run, so its
 * singletons carry state from one test to the next, and the unload test needs the references taken
 * by earlier tests to be gone. The registration test counts keys exactly, so it relies on a
 * registry that holds nothing but this library's entries.
 */
#include "archive/IXDatabase.h"
#include "core/ICypherType.h"
#include "core/IGematria.h"
#include "cypherdb/ICypherDatabase.h"
#include "library/ClassRegistration.h"
#include "library/Registrar.h"
#include "library/TypeLibrary.h"
#include "navigation/IBrowser.h"
#include "platform/component/ClassFactory.h"
#include "platform/component/ComObject.h"
#include "platform/loader/EntryPoints.h"
#include "platform/module/Resources.h"
#include "platform/registry/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>

using namespace dv;

namespace {

// A dispatch object whose references the test can count.
constexpr com::Guid IID_IProbe = com::Guid::literal("{0F0F0F0F-1111-2222-3333-444444444444}");
// Adds no methods to IDispatch. It has an IID and a dispatch table of its own, so that ComObject
// can implement it like a real interface.
class IProbe : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IProbe;
    static const com::DispatchTable<IProbe>& dispatchTable() {
        static const auto t = com::DispatchTable<IProbe>().done("IProbe");
        return t;
    }
};
class Probe : public com::ComObject<IProbe> {
public:
    // Release returns the count left after its own decrement, so the pair reports the current
    // count and leaves it unchanged: with one holder it goes 1, 2, 1 and returns 1.
    std::uint32_t refs() {
        AddRef();
        return Release();
    }
};

// Reads one value, with an empty name meaning the key's default value. The status is that of the
// first step to fail, open or query, and the query is skipped when the key does not open. Callers
// that must tell an absent value from an empty one have to pass status, since the returned Value
// alone does not say why it is empty.
reg::Value valueOf(reg::Root root, const QString& path, const QString& name,
                   reg::Status* status = nullptr) {
    reg::Key key;
    reg::Value v;
    reg::Status s = reg::Key::open(root, path, reg::Access::Read, &key);
    if (s == reg::ERROR_SUCCESS)
        s = key.queryValue(name, &v);
    if (status)
        *status = s;
    return v;
}

// Any failure to open counts as absence, not just a key that is not there.
bool keyExists(reg::Root root, const QString& path) {
    reg::Key key;
    return reg::Key::open(root, path, reg::Access::Read, &key) == reg::ERROR_SUCCESS;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, all on one object, so a slot can
// rely on what initTestCase left in the members.
class TestModule : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Full path of the copied library. The registration test expects to find exactly this string
    // in InprocServer32 and in the icon and bitmap values.
    QString m_path;
    // Kept open until the process ends, so the function pointers below stay valid through all
    // tests and the destruction of their objects.
    void* m_handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;

    // Takes the route a COM client takes: the class object first, then an instance from it. On
    // failure the result is null and hr holds the code of the step that failed. The class object
    // is released on return, so the caller ends up holding the instance alone, which the unload
    // and singleton tests depend on.
    template <class I> com::ComPtr<I> create(const com::Guid& clsid, com::HRESULT* hr = nullptr) {
        com::ComPtr<com::IClassFactory> f;
        com::HRESULT r = getClassObject(&clsid, &com::IID_IClassFactory, f.putVoid());
        com::ComPtr<I> out;
        if (com::succeeded(r))
            r = f->CreateInstance(nullptr, I::iid, out.putVoid());
        if (hr)
            *hr = r;
        return out;
    }

private slots:
    // If a check fails here, Qt Test runs none of the test functions, so they can use the entry
    // points without testing them for null.
    void initTestCase() {
        // A copy of the library in a folder of its own, so its stores are the test's.
        m_path = m_dir.filePath("libombrel.so");
        QVERIFY(QFile::copy(qEnvironmentVariable("DV_BIN_DIR") + "/libombrel.so", m_path));
        // Set before the library is loaded, so that none of its code can run with the user's real
        // configuration folder in the environment.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
        // RTLD_NOW resolves the library's function references at load, so an unresolved one fails
        // here and not in the middle of a later test. RTLD_LOCAL keeps its symbols out of the
        // global scope, apart from the code linked into the test.
        m_handle = dlopen(QFile::encodeName(m_path).constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_handle, dlerror());
        getClassObject =
            reinterpret_cast<DllGetClassObjectFn>(dlsym(m_handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(m_handle, "DllCanUnloadNow"));
        registerServer =
            reinterpret_cast<DllRegisterServerFn>(dlsym(m_handle, "DllRegisterServer"));
        unregisterServer =
            reinterpret_cast<DllUnregisterServerFn>(dlsym(m_handle, "DllUnregisterServer"));
        QVERIFY(getClassObject && canUnloadNow && registerServer && unregisterServer);
    }

    // Every class of the object map has a registration script that parses.
    void libraryResources() {
        // These two counts are pinned on purpose. A class added to the object map changes the 23
        // here and also the number of CLSID subkeys expected in registration().
        QCOMPARE(objectMap().size(), size_t(23));
        QCOMPARE(typeLibraryInterfaces().size(), size_t(24));
        for (const ClassEntry& e : objectMap()) {
            const QString text = classRegistrationScript(e);
            const auto script = parseScript(text, "/lib/x.so");
            // The error is read only when parsing failed, because a successful result has none to
            // give.
            QVERIFY2(script, qPrintable(QString::fromLatin1(e.name) + ": " +
                                        (script ? QString() : script.error().text)));
            // The class's own id has to appear in the text and the placeholder has to be gone,
            // which together show that the substitution took place.
            QVERIFY(text.contains(e.clsid.toString()));
            QVERIFY(!text.contains("%CLSID%"));
        }
        QVERIFY(!loadResource("REGISTRY", 101).isEmpty());
        QCOMPARE(loadResource("STRING", 100), QByteArray("DodevAvovo"));
    }

    // The valid rows show the layout: two spaces per level, a root at the margin, keys below it
    // and values below a key. The invalid rows each break one rule; three spaces fit no level, for
    // example, and six spaces straight under a root skip one.
    void scriptSyntax_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("keys and values") << "root HKCU\n  key A = \"x\"\n    value \"B C\" = dword "
                                            "7\n    value D = binary 0aff\n"
                                         << true;
        QTest::newRow("comment and blank") << "# c\n\nroot HKLM\n  noremove key K\n" << true;
        QTest::newRow("no root") << "  key A\n" << false;
        QTest::newRow("odd indent") << "root HKCR\n   key A\n" << false;
        QTest::newRow("too deep") << "root HKCR\n      key A\n" << false;
        QTest::newRow("unknown root") << "root HKXX\n" << false;
        QTest::newRow("open quote") << "root HKCR\n  key \"A\n" << false;
        QTest::newRow("value at top") << "root HKCR\n  value A = \"x\"\n" << false;
        QTest::newRow("bad data") << "root HKCR\n  key A\n    value B = dword x\n" << false;
    }
    void scriptSyntax() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto script = parseScript(text, "/m.so");
        QCOMPARE(script.hasValue(), valid);
        // For a valid script this compares true with true. For an invalid one it demands that
        // isEmpty() is false, so each rejected script must also come with an error text.
        QCOMPARE(script ? true : script.error().text.isEmpty(), valid);
    }

    // The library's path goes into values whole, whatever characters it holds.
    void scriptsTakeAnyPath_data() {
        // The paths hold characters that mean something in the script syntax or in URLs. The %41
        // would come out as the letter A if the path were percent-decoded anywhere on the way.
        QTest::addColumn<QString>("path");
        QTest::newRow("quote") << "/a \"b\"/libombrel.so";
        QTest::newRow("backslash") << "/a\\b/libombrel.so";
        QTest::newRow("hash, question mark, percent") << "/a#b?c%41/libombrel.so";
        QTest::newRow("apostrophe and non-ASCII") << "/it's ü/libombrel.so";
    }
    void scriptsTakeAnyPath() {
        QFETCH(QString, path);
        for (const ClassEntry& e : objectMap()) {
            const auto script = parseScript(classRegistrationScript(e), path);
            QVERIFY2(script, qPrintable(script ? QString() : script.error().text));
            // Without this flag a script that has no InprocServer32 key would pass, since the
            // comparison inside the loops would never run.
            bool found = false;
            // InprocServer32 sits under the class key, under CLSID.
            for (const auto& [root, keys] : script->roots)
                for (const ScriptKey& top : keys)
                    for (const ScriptKey& clsid : top.keys)
                        for (const ScriptKey& sub : clsid.keys)
                            if (sub.name == "InprocServer32") {
                                QCOMPARE(sub.defaultValue->toString(), path);
                                found = true;
                            }
            QVERIFY(found);
        }
    }

    // Looks up two internal functions by their mangled C++ names and expects null. A name that
    // exists nowhere gives null too, so the strings must follow any change to the names or
    // parameters of those functions.
    void onlyTheEntryPointsAreExported() {
        QVERIFY(!dlsym(m_handle, "_ZN3com10ModuleLock5countEv"));
        QVERIFY(!dlsym(m_handle, "_ZN2dv9XDatabase12OpenDatabaseERK7QString"));
    }

    // Hosts read the library's pages through its resource accessor.
    void resourceAccessor() {
        auto get = reinterpret_cast<DllGetResourceFn>(dlsym(m_handle, "DllGetResource"));
        QVERIFY(get);
        // The accessor returns the full size whatever the buffer holds, so a host can ask with no
        // buffer, allocate, and call again.
        QCOMPARE(get("STRING", 100, nullptr, 0), std::size_t(10));
        char small[4] = {'x', 'x', 'x', 'x'};
        QCOMPARE(get("STRING", 100, small, 3), std::size_t(10));
        // With room for 3 bytes only "Dod" is written. The fourth byte is still x, which shows
        // that the copy stops at the given capacity and adds no terminator.
        QCOMPARE(QByteArray(small, 4), QByteArray("Dodx"));
        QCOMPARE(get("STRING", 99999, nullptr, 0), std::size_t(0));
        // A null type gives size 0, the same answer as an unknown number.
        QCOMPARE(get(nullptr, 100, nullptr, 0), std::size_t(0));
    }

    // The two page objects have real class ids, yet the entry point must answer for them just as
    // it does for an id it has never heard of.
    void classesWithoutClassObjects_data() {
        QTest::addColumn<QString>("clsid");
        QTest::newRow("ImportUIObj (page object)") << "{3828367A-F8D5-4AC0-A07E-115D59D407F2}";
        QTest::newRow("PreferencesUIObj (page object)") << "{33D7D4B7-1E61-4E5D-8870-AF37D0332DA6}";
        QTest::newRow("unknown") << "{00000000-1111-2222-3333-444444444444}";
    }
    void classesWithoutClassObjects() {
        QFETCH(QString, clsid);
        const com::Guid id = *com::Guid::parse(QStringView(clsid));
        // Starts as a non-null junk pointer, so the null seen afterwards must have been written by
        // the call.
        void* out = reinterpret_cast<void*>(1);
        QCOMPARE(getClassObject(&id, &com::IID_IClassFactory, &out),
                 com::CLASS_E_CLASSNOTAVAILABLE);
        QCOMPARE(out, nullptr);
    }

    void normalClassesMakeNewInstances() {
        auto a = create<IGematria>(CLSID_Gematria);
        auto b = create<IGematria>(CLSID_Gematria);
        // Both instances are alive while their addresses are compared, so different addresses mean
        // two objects and equal ones could not come from reused memory.
        QVERIFY(a && b && a.get() != b.get());
        // The call's result code is not looked at. A failed call that wrote nothing would leave 0
        // here and miss the expected 18.
        std::int32_t v = 0;
        a->GetCypherEquivalent("Hello", &v);
        QCOMPARE(v, 18);
        QVERIFY(create<ICypherType>(CLSID_CypherType));
        QVERIFY(create<IXObject>(CLSID_XObject));
        // Class objects are created once and handed out again.
        com::ComPtr<com::IClassFactory> f1, f2;
        // f1 and f2 are held together until the comparison, so equal pointers mean one class
        // object and not a second one at a freed address.
        getClassObject(&CLSID_Gematria, &com::IID_IClassFactory, f1.putVoid());
        getClassObject(&CLSID_Gematria, &com::IID_IClassFactory, f2.putVoid());
        QCOMPARE(f1.get(), f2.get());
    }

    void singletonsAreShared() {
        auto a = create<IXDatabase>(CLSID_XDatabase);
        auto b = create<IXDatabase>(CLSID_XDatabase);
        QVERIFY(a && a.get() == b.get());
        // The number acts as a mark on the instance: written through a, read back through c after
        // a and b are released. A freshly made object would not be expected to carry 42.
        a->put_NumericEquivalent(42);
        a.reset();
        b.reset();
        // Releasing every reference left the one instance alive.
        auto c = create<IXDatabase>(CLSID_XDatabase);
        std::int32_t n = 0;
        c->get_NumericEquivalent(&n);
        QCOMPARE(n, 42);
        // Both temporaries live until the end of the full expression, so each pair is compared
        // while both references are held.
        QCOMPARE(create<ICypherDatabase>(CLSID_CypherDatabase).get(),
                 create<ICypherDatabase>(CLSID_CypherDatabase).get());
        QCOMPARE(create<IBrowser>(CLSID_Browser).get(), create<IBrowser>(CLSID_Browser).get());
    }

    void singletonsRefuseAggregation() {
        com::ComPtr<com::IClassFactory> f;
        QCOMPARE(getClassObject(&CLSID_CypherDatabase, &com::IID_IClassFactory, f.putVoid()),
                 com::S_OK);
        // Any live object will do as the outer one; what matters is that the pointer is not null.
        auto outer = create<IGematria>(CLSID_Gematria);
        void* out = reinterpret_cast<void*>(1);
        QCOMPARE(f->CreateInstance(outer.get(), IID_ICypherDatabase, &out),
                 com::CLASS_E_NOAGGREGATION);
        // A refused request must also clear the output pointer, so that a caller who ignores the
        // code does not use the junk value.
        QCOMPARE(out, nullptr);
        // A null output pointer has to be reported as E_POINTER and not written through.
        QCOMPARE(f->CreateInstance(nullptr, IID_ICypherDatabase, nullptr), com::E_POINTER);
    }

    void storesWorkThroughTheLibrary() {
        auto archive = create<IXDatabase>(CLSID_XDatabase);
        QCOMPARE(archive->OpenDatabase(m_dir.path()), com::S_OK);
        // Add reports failure to run through its result code and whether the word went in through
        // this flag, so both are compared. VARIANT_TRUE is -1, not 1, hence the comparison with
        // the constant.
        com::VariantBool added = 0;
        QCOMPARE(archive->Add("Hello", 18, 0, "GoN", "", &added), com::S_OK);
        QCOMPARE(added, com::VARIANT_TRUE);
        QVERIFY(QFile::exists(m_dir.filePath("Gematria.xml")));
        auto cyphers = create<ICypherDatabase>(CLSID_CypherDatabase);
        QCOMPARE(cyphers->OpenCypherDatabase(m_dir.path()), com::S_OK);
        QVERIFY(QFile::exists(m_dir.filePath("CypherDB.xml")));
        // By name, as a script calls.
        com::Variant names = com::Variant(std::int32_t(5));
        // names starts out as 5, so finding it empty afterwards shows that the call by name reset
        // the result.
        QCOMPARE(cyphers->invokeByName(u"GetCypherNames", com::InvokeKind::Method, {}, &names),
                 com::S_OK);
        QVERIFY(names.isEmpty());
    }

    void browserCarrier() {
        auto browser = create<IBrowser>(CLSID_Browser);
        com::ComPtr<com::IDispatch> held =
            com::ComPtr<com::IDispatch>::adopt(reinterpret_cast<com::IDispatch*>(1));
        held.detach();
        QCOMPARE(browser->get_Browser(held.put()), com::S_OK);
        QVERIFY(!held);
        // The local pointer accounts for the first reference, so whatever refs() reports above 1
        // is held by someone else.
        com::ComPtr<Probe> probe = com::ComObject<IProbe>::make<Probe>();
        QCOMPARE(probe->refs(), 1u);
        // Setting the same object twice must release the old reference as the new one is taken.
        // Here that gives 1 for probe plus 1 for the browser; a leaked reference would make it 3.
        browser->put_Browser(probe.get());
        browser->put_Browser(probe.get());
        QCOMPARE(probe->refs(), 2u); // exactly one reference held
        QCOMPARE(browser->get_Browser(held.put()), com::S_OK);
        QCOMPARE(held.get(), static_cast<com::IDispatch*>(probe.get()));
        // get_Browser handed out a reference of its own, so it is dropped before the count is
        // taken again.
        held.reset();
        // Besides testing that null releases the object, this empties the shared browser instance,
        // which outlives the test and would otherwise keep pointing at the probe.
        browser->put_Browser(nullptr);
        QCOMPARE(probe->refs(), 1u);
        QCOMPARE(browser->get_Browser(held.put()), com::S_OK);
        QVERIFY(!held);
    }

    // The first S_OK already requires that earlier tests left no references behind. The braces
    // matter: each pointer has to be released at the end of its block before the next check.
    void canUnloadOnlyWithoutLiveObjects() {
        QCOMPARE(canUnloadNow(), com::S_OK);
        {
            auto g = create<IGematria>(CLSID_Gematria);
            QCOMPARE(canUnloadNow(), com::S_FALSE);
        }
        QCOMPARE(canUnloadNow(), com::S_OK);
        {
            // The database instance itself survives between tests, yet the library may be unloaded
            // before and after this block. Only references held by clients count for a singleton,
            // not the one that keeps it alive.
            auto shared = create<IXDatabase>(CLSID_XDatabase);
            QCOMPARE(canUnloadNow(), com::S_FALSE);
        }
        QCOMPARE(canUnloadNow(), com::S_OK);
        {
            // A live band holds the library.
            auto band =
                create<com::IUnknown>(com::Guid::literal("{4647DAB5-5E45-4592-91B0-D0E7C20DC999}"));
            // The band is requested as IUnknown, which every COM object provides, so the test
            // needs no interface header for it.
            QVERIFY(band);
            QCOMPARE(canUnloadNow(), com::S_FALSE);
        }
        QCOMPARE(canUnloadNow(), com::S_OK);
        com::ComPtr<com::IClassFactory> f;
        getClassObject(&CLSID_Gematria, &com::IID_IClassFactory, f.putVoid());
        // LockServer calls have to be balanced. f is still held at the last check, so a class
        // object alone does not keep the library loaded; the lock does.
        f->LockServer(true);
        QCOMPARE(canUnloadNow(), com::S_FALSE);
        f->LockServer(false);
        QCOMPARE(canUnloadNow(), com::S_OK);
    }

    // Registers, compares a sample of each kind of key, registers again, then unregisters. The
    // order matters, because the last part checks that the library's own keys are gone while the
    // keys it shares with others remain.
    void registration() {
        QCOMPARE(registerServer(), com::S_OK);
        const QString toolbar = "Software\\Microsoft\\Internet Explorer\\Toolbar";
        const QString band = "{4647DAB5-5E45-4592-91B0-D0E7C20DC999}";
        QCOMPARE(valueOf(reg::Root::LocalMachine, toolbar, band), reg::Value::binary({}));

        using R = reg::Root;
        QCOMPARE(valueOf(R::ClassesRoot, "DodevAvovo.NumyxBar.1", "").toString(),
                 QStringLiteral("Ombrel Research"));
        QCOMPARE(valueOf(R::ClassesRoot, "DodevAvovo.NumyxBar.1\\CLSID", "").toString(), band);
        // CurVer leads from the name without a version to the versioned one, whose CLSID key leads
        // on to the class.
        QCOMPARE(valueOf(R::ClassesRoot, "DodevAvovo.NumyxBar\\CurVer", "").toString(),
                 QStringLiteral("DodevAvovo.NumyxBar.1"));
        const QString bandKey = "CLSID\\" + band;
        // The library writes the path it was loaded from, which is the private copy and not the
        // file in the build folder.
        QCOMPARE(valueOf(R::ClassesRoot, bandKey + "\\InprocServer32", "").toString(), m_path);
        QCOMPARE(valueOf(R::ClassesRoot, bandKey + "\\InprocServer32", "ThreadingModel").toString(),
                 QStringLiteral("Apartment"));
        QCOMPARE(valueOf(R::ClassesRoot, bandKey + "\\TypeLib", "").toString(),
                 QStringLiteral("{68B94B58-FD89-4D55-906A-5C243EF4135A}"));
        QVERIFY(keyExists(R::ClassesRoot, bandKey + "\\Programmable"));
        QCOMPARE(
            valueOf(R::ClassesRoot, "CLSID\\{D0DC5E02-BF80-43BF-A360-CF7ED579F489}", "").toString(),
            QStringLiteral("XDatabase Class"));
        // A page control's extra keys.
        const QString import = "CLSID\\{FEB5B824-3CDF-46BC-9837-28253B2014CA}";
        QVERIFY(keyExists(R::ClassesRoot, import + "\\Control"));
        QVERIFY(keyExists(R::ClassesRoot, import + "\\Insertable"));
        // The number follows a comma and a space here, while the Icon value further down has a
        // comma alone. Both are compared as exact text.
        QCOMPARE(valueOf(R::ClassesRoot, import + "\\ToolboxBitmap32", "").toString(),
                 m_path + ", 125");
        QCOMPARE(valueOf(R::ClassesRoot, import + "\\MiscStatus", "").toString(),
                 QStringLiteral("0"));
        QCOMPARE(valueOf(R::ClassesRoot, import + "\\MiscStatus\\1", "").toString(),
                 QStringLiteral("131473"));
        QCOMPARE(valueOf(R::ClassesRoot, import + "\\Version", "").toString(),
                 QStringLiteral("1.0"));
        // The counterpart of the keys above: a class that is no page control must not be given the
        // Control key.
        QVERIFY(
            !keyExists(R::ClassesRoot, "CLSID\\{F164D00C-2BF7-432F-AB1A-4C7C9156B5FE}\\Control"));
        // The browser's extension key.
        const QString ext = "Software\\Microsoft\\Internet "
                            "Explorer\\Extensions\\{A26ABCF0-1C8F-46e7-A67C-0489DC21B9CC}";
        QCOMPARE(valueOf(R::LocalMachine, ext, "").toString(), QStringLiteral("Ombrel Research"));
        QCOMPARE(valueOf(R::LocalMachine, ext, "BandClsid").toString(), band);
        QCOMPARE(valueOf(R::LocalMachine, ext, "Default Visible").toString(),
                 QStringLiteral("Yes"));
        QCOMPARE(valueOf(R::LocalMachine, ext, "Icon").toString(), m_path + ",252");
        reg::Key extKey;
        reg::Key::open(R::LocalMachine, ext, reg::Access::Read, &extKey);
        QStringList names;
        extKey.valueNames(&names);
        QCOMPARE(names.size(), 9); // the default and the eight values
        // The type library and its interfaces.
        QCOMPARE(valueOf(R::ClassesRoot, "TypeLib\\{68B94B58-FD89-4D55-906A-5C243EF4135A}\\1.0", "")
                     .toString(),
                 QStringLiteral("DodevAvovo 1.0 Type Library"));
        QCOMPARE(valueOf(R::ClassesRoot, "Interface\\{BCEC2CCA-4EB1-4B85-AC72-F6FA34E448D0}", "")
                     .toString(),
                 QStringLiteral("IXDatabase"));

        // Every class of the object map is registered.
        reg::Key clsid;
        // This key stays open over the second registration, and its subkeys are listed again
        // through the same handle.
        reg::Key::open(R::ClassesRoot, "CLSID", reg::Access::Read, &clsid);
        clsid.subkeys(&names);
        QCOMPARE(names.size(), 23);

        // Registering twice changes nothing.
        QCOMPARE(registerServer(), com::S_OK);
        clsid.subkeys(&names);
        QCOMPARE(names.size(), 23);

        QCOMPARE(unregisterServer(), com::S_OK);
        reg::Status s = 0;
        // Only the status is of interest. The code alone could also mean that the key is gone, so
        // the next check shows that the toolbar key still exists and just the band's value was
        // removed.
        valueOf(R::LocalMachine, toolbar, band, &s);
        QCOMPARE(s, reg::ERROR_FILE_NOT_FOUND);
        QVERIFY(keyExists(R::LocalMachine, toolbar));
        QVERIFY(keyExists(R::ClassesRoot, "CLSID")); // never removed
        QVERIFY(!keyExists(R::ClassesRoot, bandKey));
        QVERIFY(!keyExists(R::ClassesRoot, "DodevAvovo.NumyxBar.1"));
        QVERIFY(!keyExists(R::LocalMachine, ext));
        // The browser's parent key must outlive the extension key removed from beneath it.
        QVERIFY(keyExists(R::LocalMachine, "Software\\Microsoft\\Internet Explorer"));
        QVERIFY(!keyExists(R::ClassesRoot, "TypeLib\\{68B94B58-FD89-4D55-906A-5C243EF4135A}"));
        QVERIFY(!keyExists(R::ClassesRoot, "Interface\\{BCEC2CCA-4EB1-4B85-AC72-F6FA34E448D0}"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestModule)
#include "tst_module.moc"
