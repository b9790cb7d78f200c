/*
 * Checks the variant type: conversion between its kinds, translation to and from JSON, and arrays
 * whose objects are made on demand. Variants are turned into short texts so that tables can state
 * a value or a failure in one column. A stand-alone scriptable object with a visible reference
 * count shows whether each reference is given back, and a source that counts its work shows when
 * objects are made. Tests that check these counts first let the variants holding references go.
 */
#include "platform/component/Dispatch.h"
#include "platform/component/VariantJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cmath>
#include <limits>

using namespace com;

// These declarations let Variant and VarType be used as columns of the test tables. The macro has
// to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(com::Variant)
Q_DECLARE_METATYPE(com::VarType)

namespace {

// A variant as a short text, so a table can say what it expects.
QString describe(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
        return "empty";
    case VarType::Bool:
        // The raw value is printed, so true reads "bool:-1" and false "bool:0".
        return QString("bool:%1").arg(v.toBool());
    case VarType::Int:
        return QString("int:%1").arg(v.toInt());
    case VarType::Double:
        return QString("double:%1").arg(v.toDouble());
    case VarType::String:
        return QString("string:%1").arg(v.toString());
    case VarType::StringArray:
        return QString("strings:%1").arg(v.toStringArray().join(','));
    case VarType::Dispatch:
        return v.toDispatch() ? "object" : "null object";
    case VarType::DispatchArray:
        // Taking the whole array makes any objects not yet made, so describing an array from a
        // source is not a passive look.
        return QString("objects:%1").arg(v.toDispatchArray().size());
    }
    return {};
}

// The status decides first: the two expected conversion failures get names, other failures show
// their number, and the value is described only on success.
QString describe(HRESULT hr, const Variant& v) {
    if (hr == DISP_E_OVERFLOW)
        return "overflow";
    if (hr == DISP_E_TYPEMISMATCH)
        return "mismatch";
    return failed(hr) ? QString("error:%1").arg(hr) : describe(v);
}

constexpr Guid IID_IThing = Guid::literal("{00000000-0000-0000-0000-0000000000A1}");

// A scriptable object for the bridge's object table.
class Thing : public IDispatch {
public:
    // Even a query for IUnknown is refused, so tests reach this object only through the IDispatch
    // pointer they were given.
    HRESULT QueryInterface(const Guid&, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the tests keep these objects on the stack or in a
    // vector. The count starts at 1 for that owner, so a test that leaks nothing ends at 1 again.
    std::uint32_t Release() override { return --refs; }
    const InterfaceInfo& typeInfo() const override {
        static const InterfaceInfo info(QStringLiteral("IThing"), IID_IThing, {});
        return info;
    }
    HRESULT Invoke(DispId, InvokeKind, std::span<const Variant>, Variant*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    std::uint32_t refs = 1;
};

// Hands out things by index and counts how many it made.
class ThingSource : public ObjectSource {
public:
    // Only a reference to the vector is kept. The vector must outlive the source and must not
    // grow, since the pointers handed out lead straight to its elements.
    explicit ThingSource(std::vector<Thing>& things)
        : m_things(things) {}
    std::size_t size() const override { return m_things.size(); }
    // Each call is counted, even for an index asked for before, so a repeated make shows up in the
    // tests. The ComPtr adds a reference to the element.
    ComPtr<IDispatch> make(std::size_t index) const override {
        ++made;
        return ComPtr<IDispatch>(&m_things[index]);
    }
    // Mutable because make is const but still has to count.
    mutable int made = 0;

private:
    std::vector<Thing>& m_things;
};

} // namespace

class TestVariant : public QObject {
    Q_OBJECT
private slots:
    void convertsAsDeclared_data() {
        QTest::addColumn<Variant>("in");
        QTest::addColumn<VarType>("to");
        QTest::addColumn<QString>("expected");
        // Kept as doubles, which hold both limits exactly, so maxInt + 1 below gives 2147483648
        // instead of overflowing an int.
        const double maxInt = std::numeric_limits<std::int32_t>::max();
        const double minInt = std::numeric_limits<std::int32_t>::min();
        // Doubles round to nearest, halves to even.
        QTest::newRow("2.5 -> 2") << Variant::fromDouble(2.5) << VarType::Int << "int:2";
        QTest::newRow("3.5 -> 4") << Variant::fromDouble(3.5) << VarType::Int << "int:4";
        QTest::newRow("-2.5 -> -2") << Variant::fromDouble(-2.5) << VarType::Int << "int:-2";
        QTest::newRow("2.7 -> 3") << Variant::fromDouble(2.7) << VarType::Int << "int:3";
        // Rounding gives a negative zero as a double, and the int result is a plain 0.
        QTest::newRow("-0.4 -> 0") << Variant::fromDouble(-0.4) << VarType::Int << "int:0";
        QTest::newRow("max") << Variant::fromDouble(maxInt) << VarType::Int << "int:2147483647";
        QTest::newRow("min") << Variant::fromDouble(minInt) << VarType::Int << "int:-2147483648";
        QTest::newRow("max + 1") << Variant::fromDouble(maxInt + 1) << VarType::Int << "overflow";
        QTest::newRow("min - 1") << Variant::fromDouble(minInt - 1) << VarType::Int << "overflow";
        QTest::newRow("1e300") << Variant::fromDouble(1e300) << VarType::Int << "overflow";
        // Neither infinity nor NaN has an int value, and both are reported as overflow, not as a
        // mismatch.
        QTest::newRow("infinity") << Variant::fromDouble(INFINITY) << VarType::Int << "overflow";
        QTest::newRow("NaN") << Variant::fromDouble(NAN) << VarType::Int << "overflow";
        QTest::newRow("double to text")
            << Variant::fromDouble(0.1) << VarType::String << "string:0.1";
        QTest::newRow("whole double to text")
            << Variant::fromDouble(3) << VarType::String << "string:3";
        // Any non-zero double is true. Going through int first would round 0.5 to the even 0 and
        // give false.
        QTest::newRow("double to bool") << Variant::fromDouble(0.5) << VarType::Bool << "bool:-1";
        QTest::newRow("int to double") << Variant(7) << VarType::Double << "double:7";
        // Spaces around the number are accepted, while a word is a mismatch and not zero.
        QTest::newRow("text to double") << Variant(" 1.25 ") << VarType::Double << "double:1.25";
        QTest::newRow("word to double") << Variant("one") << VarType::Double << "mismatch";
        // A checked box arrives as the text True.
        QTest::newRow("true to text")
            << Variant::fromBool(true) << VarType::String << "string:True";
        QTest::newRow("false to text")
            << Variant::fromBool(false) << VarType::String << "string:False";
        QTest::newRow("True to bool") << Variant("True") << VarType::Bool << "bool:-1";
        QTest::newRow("int to text") << Variant(-12) << VarType::String << "string:-12";
        QTest::newRow("text to int") << Variant("42") << VarType::Int << "int:42";
        // Text must be a whole number to become an int. It is not rounded, although the double 2.7
        // is.
        QTest::newRow("decimal text to int") << Variant("4.2") << VarType::Int << "mismatch";
        QTest::newRow("empty to int") << Variant() << VarType::Int << "int:0";
        QTest::newRow("empty to double") << Variant() << VarType::Double << "double:0";
        QTest::newRow("strings to text")
            << Variant(QStringList{"a"}) << VarType::String << "mismatch";
    }
    void convertsAsDeclared() {
        QFETCH(Variant, in);
        QFETCH(VarType, to);
        QFETCH(QString, expected);
        Variant out;
        const HRESULT hr = in.convertTo(to, &out);
        QCOMPARE(describe(hr, out), expected);
        // The type is checked only after success, because a failed conversion promises no value of
        // the wanted type.
        if (succeeded(hr))
            QCOMPARE(out.type(), to);
    }

    void fromJson_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // Each value is wrapped in an array, since a JSON document here is read as an array, and
        // the test takes its first element.
        QTest::newRow("null") << "[null]"
                              << "empty";
        QTest::newRow("true") << "[true]"
                              << "bool:-1";
        QTest::newRow("false") << "[false]"
                               << "bool:0";
        QTest::newRow("whole number") << "[42]"
                                      << "int:42";
        QTest::newRow("negative") << "[-7]"
                                  << "int:-7";
        QTest::newRow("fraction") << "[2.5]"
                                  << "double:2.5";
        // 4294967296 is 2 to the power 32, too large for a 32-bit int, so it is kept as a double.
        // The expected text is short because QString::arg prints six significant digits by
        // default.
        QTest::newRow("beyond 32 bits") << "[4294967296]"
                                        << "double:4.29497e+09";
        QTest::newRow("text") << "[\"abc\"]"
                              << "string:abc";
        QTest::newRow("empty text") << "[\"\"]"
                                    << "string:";
        QTest::newRow("strings") << "[[\"a\",\"b\"]]"
                                 << "strings:a,b";
        // An empty array has no element to tell its kind, and it is read as an array of strings.
        QTest::newRow("no strings") << "[[]]"
                                    << "strings:";
        // Arrays must hold one kind of element. The number is not turned into text to fit beside
        // the string.
        QTest::newRow("mixed array") << "[[\"a\",1]]"
                                     << "mismatch";
        QTest::newRow("unknown object") << "[{\"x\":1}]"
                                        << "mismatch";
        QTest::newRow("known object") << "[{\"object\":1}]"
                                      << "object";
        QTest::newRow("known objects") << "[[{\"object\":1},{\"object\":1}]]"
                                       << "objects:2";
        // One unknown object refuses the whole array, and the reference already taken for the
        // first object must be given back.
        QTest::newRow("one unknown") << "[[{\"object\":1},{\"object\":2}]]"
                                     << "mismatch";
    }
    void fromJson() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        Thing thing;
        // Stands in for a table of known objects: the number 1 finds the thing, and any other
        // gives null, which the conversion reports as a mismatch.
        const JsonToObject objects = [&](const QJsonObject& o) {
            return o.value("object").toInt() == 1 ? ComPtr<IDispatch>(&thing) : nullptr;
        };
        const QJsonValue value = QJsonDocument::fromJson(json.toUtf8()).array().at(0);
        // Starts with an old value, so the check after a failure proves that the output was
        // emptied and not just left alone.
        Variant out = Variant("stale");
        const HRESULT hr = variantFromJson(value, &out, objects);
        QCOMPARE(describe(hr, out), expected);
        if (failed(hr))
            QVERIFY(out.isEmpty());
        // A converted object holds a reference to the thing, so it must be dropped before the
        // count can be back at 1.
        out.clear();
        QCOMPARE(thing.refs, 1u);
    }

    void undefinedIsEmpty() {
        Variant out;
        // An undefined value, such as a missing key gives, succeeds and reads like null. The
        // object lookup may be left out when no objects are expected.
        QCOMPARE(variantFromJson(QJsonValue(QJsonValue::Undefined), &out), S_OK);
        QVERIFY(out.isEmpty());
    }

    void toJson_data() {
        QTest::addColumn<Variant>("in");
        QTest::addColumn<QString>("json");
        QTest::newRow("empty") << Variant() << "[null]";
        QTest::newRow("true") << Variant::fromBool(true) << "[true]";
        QTest::newRow("int") << Variant(-3) << "[-3]";
        QTest::newRow("double") << Variant::fromDouble(0.5) << "[0.5]";
        QTest::newRow("text") << Variant("a\"b") << "[\"a\\\"b\"]";
        QTest::newRow("strings") << Variant(QStringList{"x", "y"}) << "[[\"x\",\"y\"]]";
        // A null object needs no object table and becomes JSON null, while a real one without a
        // table is refused.
        QTest::newRow("null object") << Variant(ComPtr<IDispatch>()) << "[null]";
    }
    void toJson() {
        QFETCH(Variant, in);
        QFETCH(QString, json);
        QJsonValue out;
        QCOMPARE(variantToJson(in, &out), S_OK);
        QCOMPARE(QString::fromUtf8(QJsonDocument(QJsonArray{out}).toJson(QJsonDocument::Compact)),
                 json);
    }

    // An array from a source makes each object once, when it is first taken.
    void objectsMadeWhenTaken() {
        std::vector<Thing> things(3);
        {
            auto source = std::make_shared<ThingSource>(things);
            const Variant v = Variant::fromObjects(source);
            QCOMPARE(describe(v), QStringLiteral("objects:3"));
            // The variant has to go out of scope before the next block, because it still holds
            // references to all three things.
            QCOMPARE(source->made, 3); // describe() took them all
        }
        {
            auto source = std::make_shared<ThingSource>(things);
            const Variant v = Variant::fromObjects(source);
            QCOMPARE(v.type(), VarType::DispatchArray);
            QCOMPARE(v.arraySize(), std::size_t(3));
            // The type and the size are known from the source alone, so asking for them makes
            // nothing.
            QCOMPARE(source->made, 0);
            QCOMPARE(v.arrayItem(1).get(), &things[1]);
            // The second request returns the object kept from the first, so the count below is 1
            // and not 2.
            QCOMPARE(v.arrayItem(1).get(), &things[1]);
            // An index past the end gives null and never reaches the source, which would index its
            // vector out of range.
            QVERIFY(!v.arrayItem(3));
            QCOMPARE(source->made, 1);
            // Copies share what was made.
            Variant copy;
            QCOMPARE(v.convertTo(VarType::DispatchArray, &copy), S_OK);
            QCOMPARE(copy.arrayItem(1).get(), &things[1]);
            QCOMPARE(source->made, 1);
            // The item at index 1 exists already, so taking all makes only the two others: 1 + 2
            // gives 3.
            const Variant::DispatchArray& all = copy.toDispatchArray();
            QCOMPARE(all.size(), std::size_t(3));
            for (std::size_t i = 0; i < all.size(); ++i)
                QCOMPARE(all[i].get(), &things[i]);
            QCOMPARE(source->made, 3);
            // The original sees the objects made through its copy, so the count stays at 3.
            QCOMPARE(v.toDispatchArray().size(), std::size_t(3));
            QCOMPARE(source->made, 3);
        }
        // Both variants from sources are gone here, so every thing must be back at its owner's
        // single reference.
        for (const Thing& t : things)
            QCOMPARE(t.refs, 1u);
        // A plain array with an empty place stays as it was given.
        const Variant plain{
            Variant::DispatchArray{ComPtr<IDispatch>(), ComPtr<IDispatch>(&things[0])}};
        QVERIFY(!plain.arrayItem(0));
        QCOMPARE(plain.arrayItem(1).get(), &things[0]);
        QCOMPARE(plain.arraySize(), std::size_t(2));
    }

    // A place the source makes nothing for is not counted as made: the others are still
    // made when every object is taken.
    void objectsAfterAnEmptyPlace() {
        std::vector<Thing> things(3);
        class Gappy : public ThingSource {
        public:
            using ThingSource::ThingSource;
            ComPtr<IDispatch> make(std::size_t index) const override {
                // Index 0 stays empty without being counted in made, and the other places go to
                // the base class.
                return index == 0 ? ComPtr<IDispatch>() : ThingSource::make(index);
            }
        };
        const Variant v = Variant::fromObjects(std::make_shared<Gappy>(things));
        // Asks for the empty place as many times as the array has places. If each try counted as
        // an object made, the count would reach 3 and the array would look complete with places 1
        // and 2 still empty.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!v.arrayItem(0));
        const Variant::DispatchArray& all = v.toDispatchArray();
        QCOMPARE(all.size(), std::size_t(3));
        QVERIFY(!all[0]);
        QCOMPARE(all[1].get(), &things[1]);
        QCOMPARE(all[2].get(), &things[2]);
    }

    // An object array moved from reads as an empty one, as a moved vector does.
    void movedFromArray() {
        std::vector<Thing> things(2);
        // Runs once with a plain array and once with one from a source, since both must leave the
        // same empty state behind.
        for (const bool lazy : {false, true}) {
            Variant from = lazy ? Variant::fromObjects(std::make_shared<ThingSource>(things))
                                : Variant(Variant::DispatchArray{ComPtr<IDispatch>(&things[0])});
            const Variant to = std::move(from);
            QCOMPARE(to.arraySize(), lazy ? std::size_t(2) : std::size_t(1));
            // The moved-from variant keeps its array type but has no items, so every read below is
            // defined. Copying it gives an empty array as well.
            QCOMPARE(from.arraySize(), std::size_t(0));
            QVERIFY(from.toDispatchArray().empty());
            QVERIFY(!from.arrayItem(0));
            const Variant copy = from;
            QCOMPARE(describe(copy), QStringLiteral("objects:0"));
        }
    }

    void objectsNeedTheBridgesTable() {
        Thing thing;
        {
            const Variant one{ComPtr<IDispatch>(&thing)};
            const Variant many{Variant::DispatchArray{ComPtr<IDispatch>(&thing)}};
            // Starts as a number, so the null check shows that the refused conversion overwrote
            // it.
            QJsonValue out = QJsonValue(1);
            // An object has no JSON form of its own. Without a function that supplies one, a
            // single object and an array of objects both fail.
            QCOMPARE(variantToJson(one, &out), DISP_E_TYPEMISMATCH);
            QVERIFY(out.isNull());
            QCOMPARE(variantToJson(many, &out), DISP_E_TYPEMISMATCH);

            // The function returns the JSON form of an object it knows and a null value for any
            // other.
            const ObjectToJson table = [&](const ComPtr<IDispatch>& p) {
                return p.get() == &thing ? QJsonValue(QJsonObject{{"object", 1}}) : QJsonValue();
            };
            QCOMPARE(variantToJson(one, &out, table), S_OK);
            QCOMPARE(out.toObject().value("object").toInt(), 1);
            QCOMPARE(variantToJson(many, &out, table), S_OK);
            QCOMPARE(out.toArray().size(), 1);
        }
        // The variants lived in the inner block, so their references are gone by now.
        QCOMPARE(thing.refs, 1u);
    }
};

QTEST_GUILESS_MAIN(TestVariant)
#include "tst_variant.moc"
