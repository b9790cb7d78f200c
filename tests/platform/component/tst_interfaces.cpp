/*
 * Checks how one object that implements several interfaces answers queries, counts references and
 * is created by class factories. Small interfaces are declared with their ids and base chains, and
 * two classes combine them: one with a dual interface, one without. The tests query from one
 * interface to another and compare the resulting addresses, so they notice a pointer to the wrong
 * part of the object. The order in which a class lists its interfaces matters, because the first
 * one also supplies the object's IUnknown.
 */
#include "platform/component/ClassFactory.h"
#include "platform/component/ComObject.h"

#include <QTest>

using namespace com;

// Interfaces shaped like a band's: a chain of plain interfaces with declared bases, a
// second plain interface, and a dual one that is not the first.
namespace {

constexpr Guid IID_IWin = Guid::literal("{00000000-0000-0000-0000-000000000001}");
constexpr Guid IID_IDocking = Guid::literal("{00000000-0000-0000-0000-000000000002}");
constexpr Guid IID_IBand = Guid::literal("{00000000-0000-0000-0000-000000000003}");
constexpr Guid IID_ISited = Guid::literal("{00000000-0000-0000-0000-000000000004}");
constexpr Guid IID_IScripted = Guid::literal("{00000000-0000-0000-0000-000000000005}");
constexpr Guid IID_IOther = Guid::literal("{00000000-0000-0000-0000-000000000006}");

class IWin : public IUnknown {
public:
    static constexpr const Guid& iid = IID_IWin;
    virtual HRESULT GetWindow(std::uint32_t* window) = 0;
};
// The bases alias names this interface and its parent, so a query for the parent's id can be
// answered too. IBand names IDocking in the same way, which makes a chain of IBand, IDocking and
// IWin.
class IDocking : public IWin {
public:
    static constexpr const Guid& iid = IID_IDocking;
    using bases = Bases<IDocking, IWin>;
    virtual HRESULT ShowDW(bool show) = 0;
};
class IBand : public IDocking {
public:
    static constexpr const Guid& iid = IID_IBand;
    using bases = Bases<IBand, IDocking>;
    virtual HRESULT GetBandInfo(std::int32_t* height) = 0;
};
class ISited : public IUnknown {
public:
    static constexpr const Guid& iid = IID_ISited;
    virtual HRESULT SetSite(IUnknown* site) = 0;
};
class IScripted : public IDispatch {
public:
    static constexpr const Guid& iid = IID_IScripted;
    virtual HRESULT get_Shown(VariantBool* shown) = 0;
    // The table is built on the first call and shared by every later one. Its one entry ties the
    // name "Shown" and the id 1 to the getter.
    static const DispatchTable<IScripted>& dispatchTable() {
        static const auto t =
            DispatchTable<IScripted>().get("Shown", 1, &IScripted::get_Shown).done("IScripted");
        return t;
    }
};

// IBand comes first, so the object's IUnknown is its IBand part. IScripted comes last, which makes
// the IDispatch queries look beyond the first interface.
class Band : public ComObject<IBand, ISited, IScripted> {
public:
    HRESULT GetWindow(std::uint32_t* window) override {
        *window = 7;
        return S_OK;
    }
    HRESULT ShowDW(bool show) override {
        shown = show;
        return S_OK;
    }
    HRESULT GetBandInfo(std::int32_t* height) override {
        *height = 24;
        return S_OK;
    }
    HRESULT SetSite(IUnknown* s) override {
        // The ComPtr takes its own reference, so the site stays alive until another one replaces
        // it or the band goes away.
        site = ComPtr<IUnknown>(s);
        return S_OK;
    }
    HRESULT get_Shown(VariantBool* v) override {
        *v = toVariantBool(shown);
        return S_OK;
    }
    bool shown = false;
    ComPtr<IUnknown> site;
};

// No dual interface: no IDispatch.
class Plain : public ComObject<ISited, IWin> {
public:
    HRESULT SetSite(IUnknown*) override { return S_OK; }
    HRESULT GetWindow(std::uint32_t* window) override {
        *window = 9;
        return S_OK;
    }
};

} // namespace

class TestInterfaces : public QObject {
    Q_OBJECT
private slots:
    void eachInterfaceAnswers_data() {
        QTest::addColumn<QString>("iid");
        QTest::addColumn<QString>("expected");
        // IUnknown is ambiguous among three interfaces, and the answer must be the first one's.
        // IDispatch below has a single candidate, IScripted.
        QTest::newRow("IUnknown") << IID_IUnknown.toString() << "IBand";
        QTest::newRow("first") << IID_IBand.toString() << "IBand";
        QTest::newRow("base of first") << IID_IDocking.toString() << "IBand";
        QTest::newRow("base of base") << IID_IWin.toString() << "IBand";
        QTest::newRow("second") << IID_ISited.toString() << "ISited";
        QTest::newRow("dual") << IID_IScripted.toString() << "IScripted";
        QTest::newRow("IDispatch") << IID_IDispatch.toString() << "IScripted";
        QTest::newRow("unknown") << IID_IOther.toString() << "";
        QTest::newRow("class factory") << IID_IClassFactory.toString() << "";
    }
    void eachInterfaceAnswers() {
        QFETCH(QString, iid);
        QFETCH(QString, expected);
        ComPtr<Band> band = Band::make<Band>();
        // Starts as a non-null address, so the null check on a refused query proves that
        // QueryInterface wrote the pointer itself.
        void* p = reinterpret_cast<void*>(1);
        const HRESULT hr = band->QueryInterface(*Guid::parse(QStringView(iid)), &p);
        if (expected.isEmpty()) {
            QCOMPARE(hr, E_NOINTERFACE);
            QCOMPARE(p, nullptr);
            return;
        }
        QCOMPARE(hr, S_OK);
        // The pointer is the named interface's part of the object, not another's.
        void* want = expected == "IBand" ? static_cast<void*>(static_cast<IBand*>(band.get()))
                     : expected == "ISited"
                         ? static_cast<void*>(static_cast<ISited*>(band.get()))
                         : static_cast<void*>(static_cast<IScripted*>(band.get()));
        // With multiple inheritance the parts lie at different addresses, so comparing as void*
        // catches an answer that succeeds but points at the wrong part.
        QCOMPARE(p, want);
        // A successful query added a reference, and a raw pointer does not give it back by itself.
        static_cast<IUnknown*>(p)->Release();
    }

    void interfacesShareOneIdentityAndCount() {
        ComPtr<Band> band = Band::make<Band>();
        // The temporary ComPtr drops its own reference at the end of the statement, so only band
        // and sited hold the object afterwards.
        ComPtr<ISited> sited = ComPtr<IBand>(band.get()).as<ISited>();
        ComPtr<IWin> win = sited.as<IWin>();
        QVERIFY(sited && win);
        std::uint32_t w = 0;
        QCOMPARE(win->GetWindow(&w), S_OK);
        QCOMPARE(w, 7u);
        // Every interface gives the same IUnknown, and a query from any of them finds all.
        QCOMPARE(sited.as<IUnknown>().get(), win.as<IUnknown>().get());
        QVERIFY(win.as<IScripted>());
        QVERIFY(sited.as<IDocking>());
        // References taken through any interface count on the one object.
        IBand* raw = band.get();
        raw->AddRef();
        // Four references exist before this call: band, sited, win and the one added through raw.
        // Releasing through ISited gives 3, the same count the other interfaces use.
        QCOMPARE(sited->Release(), 3u); // band, win and raw's reference remain
        // The reference was already released by hand, so sited must forget the pointer without
        // releasing it again.
        sited.detach();
        raw->Release();
    }

    void dispatchGoesToTheDualInterface() {
        ComPtr<Band> band = Band::make<Band>();
        band->ShowDW(true);
        ComPtr<IDispatch> d = ComPtr<IBand>(band.get()).as<IDispatch>();
        QVERIFY(d);
        QCOMPARE(d->typeInfo().name(), QStringLiteral("IScripted"));
        Variant shown;
        // The table registers "Shown" while the call asks for "shown", so the lookup has to ignore
        // case.
        QCOMPARE(d->invokeByName(u"shown", InvokeKind::PropertyGet, {}, &shown), S_OK);
        QCOMPARE(shown.toBool(), VARIANT_TRUE);
    }

    void plainObjectHasNoDispatch() {
        ComPtr<Plain> p = Plain::make<Plain>();
        QVERIFY(ComPtr<ISited>(p.get()).as<IWin>());
        QVERIFY(!ComPtr<ISited>(p.get()).as<IDispatch>());
        // ISited is listed first in this class, so its part serves as the IUnknown even when the
        // query starts elsewhere.
        QCOMPARE(ComPtr<ISited>(p.get()).as<IUnknown>().get(),
                 static_cast<IUnknown*>(static_cast<ISited*>(p.get())));
    }

    void classObjectsCreateMultiInterfaceObjects() {
        // The objects and factories below live in an inner block, so all their references are gone
        // before the count is compared with this value.
        const long before = ModuleLock::count();
        {
            // A new object already carries one reference, and adopt takes that one over instead of
            // adding a second.
            auto factory = ComPtr<IClassFactory>::adopt(new ClassFactory<Band>());
            ComPtr<ISited> sited;
            QCOMPARE(factory->CreateInstance(nullptr, IID_ISited, sited.putVoid()), S_OK);
            QVERIFY(sited.as<IBand>());
            ComPtr<IWin> win;
            QCOMPARE(factory->CreateInstance(nullptr, IID_IWin, win.putVoid()), S_OK);
            // An ordinary factory makes a new object on each call, so the two identities differ.
            // The singleton factory below must give the same identity for both calls, although
            // different interfaces are asked for.
            QVERIFY(win.as<IUnknown>().get() != sited.as<IUnknown>().get());

            auto single = ComPtr<IClassFactory>::adopt(new SingletonClassFactory<Band>());
            ComPtr<IBand> a;
            ComPtr<IScripted> b;
            QCOMPARE(single->CreateInstance(nullptr, IID_IBand, a.putVoid()), S_OK);
            QCOMPARE(single->CreateInstance(nullptr, IID_IScripted, b.putVoid()), S_OK);
            QCOMPARE(a.as<IUnknown>().get(), b.as<IUnknown>().get());
            void* none = reinterpret_cast<void*>(1);
            // The shared object exists by now, yet an unsupported id still fails and clears the
            // out pointer.
            QCOMPARE(single->CreateInstance(nullptr, IID_IOther, &none), E_NOINTERFACE);
            QCOMPARE(none, nullptr);
        }
        QCOMPARE(ModuleLock::count(), before);
    }
};

QTEST_GUILESS_MAIN(TestInterfaces)
#include "tst_interfaces.moc"
