/*
 * Exercises the component layer through a small sample interface and class: identifiers, status
 * codes, variants, reference counting, calls by name, error capture and the two kinds of class
 * factory. The sample's dispatch table links names to its methods, so one object serves both
 * direct calls and calls through IDispatch. Lifetime is observed through the module lock count,
 * which the tests compare with a value taken at their start. The sample's construction result is a
 * static shared by the tests, so whoever changes it has to put it back.
 */
#include "platform/component/ClassFactory.h"
#include "platform/component/ComError.h"
#include "platform/component/ComObject.h"

#include <QTest>

using namespace com;

namespace {

constexpr Guid IID_ISample = Guid::literal("{11111111-2222-3333-4444-555566667777}");

class ISample : public IDispatch {
public:
    static constexpr const Guid& iid = IID_ISample;
    virtual HRESULT Concat(const QString& a, std::int32_t n, QString* pVal) = 0;
    virtual HRESULT get_Flag(VariantBool* pVal) = 0;
    virtual HRESULT put_Flag(VariantBool v) = 0;
    virtual HRESULT Fail() = 0;
    // Built once, on first use, and shared by the instances. The two Flag entries use the same id
    // 2 and differ in the kind of call. The trailing pointer parameter of Concat becomes its
    // result, so callers by name pass two arguments and not three.
    static const DispatchTable<ISample>& dispatchTable() {
        static const auto t = DispatchTable<ISample>()
                                  .method("Concat", 1, &ISample::Concat)
                                  .get("Flag", 2, &ISample::get_Flag)
                                  .put("Flag", 2, &ISample::put_Flag)
                                  .method("Fail", 3, &ISample::Fail)
                                  .done("ISample");
        return t;
    }
};

class Sample : public ComObject<ISample> {
public:
    // Decides what finalConstruct returns for instances made from now on. It is static because a
    // factory makes the instance itself, leaving a test no object to configure beforehand.
    static inline HRESULT constructResult = S_OK;
    HRESULT finalConstruct() override { return constructResult; }
    HRESULT Concat(const QString& a, std::int32_t n, QString* pVal) override {
        *pVal = a + QString::number(n);
        return S_OK;
    }
    HRESULT get_Flag(VariantBool* pVal) override {
        *pVal = m_flag;
        return S_OK;
    }
    HRESULT put_Flag(VariantBool v) override {
        m_flag = v;
        return S_OK;
    }
    HRESULT Fail() override {
        // guard turns the failure raised inside the lambda into the returned status and leaves its
        // text in lastError.
        return guard(lastError, [] { fail(E_INVALIDARG, QStringLiteral("bad")); });
    }
    QString lastError;

private:
    VariantBool m_flag = VARIANT_FALSE;
};

} // namespace

class TestComponent : public QObject {
    Q_OBJECT
private slots:
    void guidRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("printed");
        QTest::newRow("upper") << "{4647DAB5-5E45-4592-91B0-D0E7C20DC999}" << true
                               << "{4647DAB5-5E45-4592-91B0-D0E7C20DC999}";
        QTest::newRow("lower") << "{a26abcf0-1c8f-46e7-a67c-0489dc21b9cc}" << true
                               << "{A26ABCF0-1C8F-46E7-A67C-0489DC21B9CC}";
        QTest::newRow("no braces") << "4647DAB5-5E45-4592-91B0-D0E7C20DC999" << false << "";
        // The length is the same as that of a valid text, so only a check of the dash positions
        // can reject this one.
        QTest::newRow("dash moved") << "{4647DAB55-E45-4592-91B0-D0E7C20DC999}" << false << "";
        QTest::newRow("bad digit") << "{4647DAB5-5E45-4592-91B0-D0E7C20DC99G}" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("null") << "{00000000-0000-0000-0000-000000000000}" << true
                              << "{00000000-0000-0000-0000-000000000000}";
        QTest::newRow("trailing text") << "{4647DAB5-5E45-4592-91B0-D0E7C20DC999}x" << false << "";
    }
    // Runs both parsers on the same text and expects equal answers, for rejected input too.
    // Printing gives upper case, and the printed form must parse back to an equal value with an
    // equal hash.
    void guidRoundTrip() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, printed);
        auto g = Guid::parse(QStringView(text));
        QCOMPARE(g.has_value(), valid);
        // The compile-time reader of literals agrees.
        const QByteArray ascii = text.toLatin1();
        QCOMPARE(Guid::parse(std::string_view(ascii.constData(), size_t(ascii.size()))), g);
        if (valid) {
            QCOMPARE(g->toString(), printed);
            QCOMPARE(Guid::parse(QStringView(printed)), g);
            QCOMPARE(std::hash<Guid>()(*g), std::hash<Guid>()(*Guid::parse(QStringView(printed))));
        }
    }

    void statusCodes() {
        // The codes are signed and negative, so they are cast to compare with the usual
        // hexadecimal notation.
        QCOMPARE(quint32(E_NOTIMPL), 0x80004001u);
        QCOMPARE(quint32(E_NOINTERFACE), 0x80004002u);
        QCOMPARE(quint32(E_POINTER), 0x80004003u);
        QCOMPARE(quint32(E_FAIL), 0x80004005u);
        QCOMPARE(quint32(E_INVALIDARG), 0x80070057u);
        QCOMPARE(quint32(CLASS_E_NOAGGREGATION), 0x80040110u);
        QCOMPARE(quint32(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
        QCOMPARE(VARIANT_TRUE, VariantBool(-1));
    }

    void variantKeepsEmptyApartFromArrays() {
        Variant empty;
        QVERIFY(empty.isEmpty());
        // A list without names is still a string array, so a caller can tell "no names" from "no
        // value".
        Variant noNames{QStringList{}};
        QCOMPARE(noNames.type(), VarType::StringArray);
        QVERIFY(!noNames.isEmpty());
        Variant names{QStringList{"a", "b"}};
        QCOMPARE(names.toStringArray().size(), 2);
        QCOMPARE(Variant::fromBool(true).toBool(), VARIANT_TRUE);
        QCOMPARE(Variant::fromBool(true).type(), VarType::Bool);
        QCOMPARE(Variant(std::int32_t(-1)).type(), VarType::Int);
    }

    void referenceCountingAndQueries() {
        const long before = ModuleLock::count();
        {
            ComPtr<Sample> s = ComObject<ISample>::make<Sample>();
            // A live object adds one to the module count. The further pointer taken below is to
            // the same object, and once both are gone the count is back at its start.
            QCOMPARE(ModuleLock::count(), before + 1);
            ComPtr<IDispatch> d = s.as<IDispatch>();
            QVERIFY(d);
            QVERIFY(!s.as<IClassFactory>());
            // Starts as a non-null dummy, so a null afterwards proves that the failed query
            // cleared it.
            void* out = reinterpret_cast<void*>(1);
            QCOMPARE(s->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
            QCOMPARE(out, nullptr);
            QCOMPARE(s->QueryInterface(IID_ISample, nullptr), E_POINTER);
        }
        QCOMPARE(ModuleLock::count(), before);
    }

    void dispatchByName() {
        ComPtr<Sample> s = ComObject<ISample>::make<Sample>();
        ComPtr<IDispatch> d = s.as<IDispatch>();
        Variant result;
        // Arguments convert to the declared types: "7" becomes 7, 5 becomes "5".
        std::vector<Variant> args{Variant(std::int32_t(5)), Variant("7")};
        // The name is found regardless of case. The integer 5 becomes the text "5" and the text
        // "7" becomes the number 7, so Concat returns "57".
        QCOMPARE(d->invokeByName(u"concat", InvokeKind::Method, args, &result), S_OK);
        QCOMPARE(result.toString(), QStringLiteral("57"));

        std::vector<Variant> flag{Variant(std::int32_t(1))};
        QCOMPARE(d->invokeByName(u"Flag", InvokeKind::PropertyPut, flag, nullptr), S_OK);
        QCOMPARE(d->invokeByName(u"Flag", InvokeKind::PropertyGet, {}, &result), S_OK);
        // The integer 1 was converted to the declared boolean on the way in, so it reads back as
        // VARIANT_TRUE, which is -1 and not 1.
        QCOMPARE(result.type(), VarType::Bool);
        QCOMPARE(result.toBool(), VARIANT_TRUE);

        QCOMPARE(d->invokeByName(u"Nope", InvokeKind::Method, {}, &result), DISP_E_MEMBERNOTFOUND);
        // Passes the single Flag argument to a method that declares two.
        QCOMPARE(d->invokeByName(u"Concat", InvokeKind::Method, flag, &result),
                 DISP_E_BADPARAMCOUNT);
        std::vector<Variant> bad{Variant("x"), Variant("not a number")};
        QCOMPARE(d->invokeByName(u"Concat", InvokeKind::Method, bad, &result), DISP_E_TYPEMISMATCH);

        // What scripts send: numbers as doubles, booleans where a text is declared.
        std::vector<Variant> scripted{Variant::fromBool(true), Variant::fromDouble(2.5)};
        QCOMPARE(d->invokeByName(u"Concat", InvokeKind::Method, scripted, &result), S_OK);
        // The boolean becomes the text "True" and 2.5 becomes the integer 2, which gives "True2".
        QCOMPARE(result.toString(), QStringLiteral("True2"));
        std::vector<Variant> huge{Variant("x"), Variant::fromDouble(1e10)};
        // 1e10 is above 2147483647, the largest 32-bit integer, and is reported as an overflow and
        // not as a type mismatch.
        QCOMPARE(d->invokeByName(u"Concat", InvokeKind::Method, huge, &result), DISP_E_OVERFLOW);

        const InterfaceInfo& info = d->typeInfo();
        QCOMPARE(info.name(), QStringLiteral("ISample"));
        // Looks the member up by id and kind. The output parameter is listed as the result and not
        // among the arguments.
        const MemberInfo* concat = info.find(1, InvokeKind::Method);
        QVERIFY(concat);
        QCOMPARE(concat->args, (std::vector<VarType>{VarType::String, VarType::Int}));
        QCOMPARE(concat->result, VarType::String);
    }

    void guardKeepsLastError() {
        ComPtr<Sample> s = ComObject<ISample>::make<Sample>();
        QCOMPARE(s->Fail(), E_INVALIDARG);
        QCOMPARE(s->lastError, QStringLiteral("bad"));
        QString last;
        // An exception that carries no status of its own ends as E_FAIL with the general failure
        // text.
        QCOMPARE(guard(last, [] { throw std::bad_alloc(); }), E_FAIL);
        QCOMPARE(last, kCatastrophicFailure);
    }

    void normalFactory() {
        auto* f = new ClassFactory<Sample>();
        ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::adopt(f);
        ComPtr<ISample> a, b;
        QCOMPARE(factory->CreateInstance(nullptr, IID_ISample, a.putVoid()), S_OK);
        QCOMPARE(factory->CreateInstance(nullptr, IID_ISample, b.putVoid()), S_OK);
        // The normal factory makes a new object for each of the two calls; the singleton factory
        // below returns the same one.
        QVERIFY(a.get() != b.get());
        void* out = reinterpret_cast<void*>(1);
        // A non-null first argument asks for aggregation, which is refused, and the output is
        // cleared.
        QCOMPARE(factory->CreateInstance(a.get(), IID_ISample, &out), CLASS_E_NOAGGREGATION);
        QCOMPARE(out, nullptr);
    }

    void singletonFactory() {
        const long before = ModuleLock::count();
        auto factory = ComPtr<IClassFactory>::adopt(new SingletonClassFactory<Sample>());
        // Neither the factory nor the instance it keeps adds to the module count, so holding them
        // does not count as use of the module.
        QCOMPARE(ModuleLock::count(), before);
        QCOMPARE(factory->CreateInstance(nullptr, IID_ISample, nullptr), E_POINTER);
        void* out = reinterpret_cast<void*>(1);
        QCOMPARE(factory->CreateInstance(factory.get(), IID_ISample, &out), CLASS_E_NOAGGREGATION);
        QCOMPARE(out, nullptr);
        ComPtr<ISample> a, b;
        QCOMPARE(factory->CreateInstance(nullptr, IID_ISample, a.putVoid()), S_OK);
        QCOMPARE(factory->CreateInstance(nullptr, IID_ISample, b.putVoid()), S_OK);
        QCOMPARE(a.get(), b.get());
        // There is one object but two references were handed out, and each of them counts.
        // Releasing both brings the count back to the start.
        QCOMPARE(ModuleLock::count(), before + 2);
        a->put_Flag(VARIANT_TRUE);
        a.reset();
        b.reset();
        QCOMPARE(ModuleLock::count(), before);
        // Releasing every reference left the instance and its state alive.
        ComPtr<ISample> c;
        QCOMPARE(factory->CreateInstance(nullptr, IID_ISample, c.putVoid()), S_OK);
        VariantBool flag = 0;
        c->get_Flag(&flag);
        // The flag was set through the first pointer and is read through one obtained after the
        // release, so both reached the same instance.
        QCOMPARE(flag, VARIANT_TRUE);
        QCOMPARE(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    }

    void singletonConstructionFailure() {
        Sample::constructResult = E_INVALIDARG;
        auto factory = ComPtr<IClassFactory>::adopt(new SingletonClassFactory<Sample>());
        // Restored before CreateInstance is called, yet the call still reports E_INVALIDARG: the
        // instance was constructed together with the factory, which kept the result.
        Sample::constructResult = S_OK;
        void* out = reinterpret_cast<void*>(1);
        QCOMPARE(factory->CreateInstance(nullptr, IID_ISample, &out), E_INVALIDARG);
        QCOMPARE(out, nullptr);
    }
};

// Runs with a core application only, as nothing here needs a display.
QTEST_GUILESS_MAIN(TestComponent)
#include "tst_component.moc"
