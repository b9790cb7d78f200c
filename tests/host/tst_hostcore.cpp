// The host's engine-free parts: res: addresses, the bridge's calls and the library cache.
#include "core/BridgeCall.h"
#include "core/LibraryCache.h"
#include "core/ResAddress.h"
#include "platform/component/ComObject.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr com::Guid IID_IProbe = com::Guid::literal("{1B9B5D7E-0C55-4B5D-8F10-6A1E2B3C4D5E}");
// Must be the class that the library named by DV_TEST_CONTROL registers, because libraryCache
// looks that library up by this id.
constexpr com::Guid CLSID_TestControl =
    com::Guid::literal("{7D0F3C55-2B9E-4B8F-9E51-1C0A6F4E2D10}");

// A page object with one member per conversion the bridge makes.
class IProbe : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IProbe;
    virtual com::HRESULT Text(const QString& s, QString* out) = 0;
    virtual com::HRESULT Number(std::int32_t i, std::int32_t* out) = 0;
    virtual com::HRESULT Flag(com::VariantBool b, com::VariantBool* out) = 0;
    virtual com::HRESULT get_Value(std::int32_t* out) = 0;
    virtual com::HRESULT put_Value(std::int32_t v) = 0;
    virtual com::HRESULT Names(com::Variant* out) = 0;
    // Ties each script-visible name to a number and a member function. The table is a
    // function-local static, built on the first call and shared by later ones.
    static const com::DispatchTable<IProbe>& dispatchTable() {
        // Reading and writing Value share the number 4, so one name serves both directions and the
        // request's kind picks get_Value or put_Value.
        static const auto t = com::DispatchTable<IProbe>()
                                  .method("Text", 1, &IProbe::Text)
                                  .method("Number", 2, &IProbe::Number)
                                  .method("Flag", 3, &IProbe::Flag)
                                  .get("Value", 4, &IProbe::get_Value)
                                  .put("Value", 4, &IProbe::put_Value)
                                  .method("Names", 5, &IProbe::Names)
                                  .done("IProbe");
        return t;
    }
};

// Hands each argument back unchanged, so that a reply in bridgeCalls shows only what the bridge
// did to the value on its way in and out.
class Probe final : public com::ComObject<IProbe> {
public:
    com::HRESULT Text(const QString& s, QString* out) override {
        *out = s;
        return com::S_OK;
    }
    com::HRESULT Number(std::int32_t i, std::int32_t* out) override {
        *out = i;
        return com::S_OK;
    }
    com::HRESULT Flag(com::VariantBool b, com::VariantBool* out) override {
        *out = b;
        return com::S_OK;
    }
    com::HRESULT get_Value(std::int32_t* out) override {
        *out = value;
        return com::S_OK;
    }
    com::HRESULT put_Value(std::int32_t v) override {
        value = v;
        return com::S_OK;
    }
    // The second entry holds markup characters, to show that list elements come back as plain
    // text, neither escaped nor stripped.
    com::HRESULT Names(com::Variant* out) override {
        *out = com::Variant(QStringList{QStringLiteral("a"), QStringLiteral("<b>")});
        return com::S_OK;
    }
    // Public so that propertiesAreNotCached can change it without going through the bridge.
    std::int32_t value = 0;
};

// Wraps the text in brackets and takes the first element, so any JSON value can be parsed, not
// just a top-level object or array. For "[41.9]" it parses "[[41.9]]" and returns the inner list.
// Malformed text gives an undefined value, which toArray() turns into an empty list.
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

class TestHostCore : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // Runs before the other slots, so code that follows XDG_CONFIG_HOME reads and writes inside
    // the temporary folder instead of the user's own configuration.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path())); }

    // An empty library column means that the address must be refused. The id of such a row is not
    // compared.
    void resAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("library");
        QTest::addColumn<int>("id");
        // %23 is an escaped '#', so the last segment reads "#214" and gives 214. The next row has
        // a bare number, which is accepted as well.
        QTest::newRow("page") << "res:///home/u/lib/libombrel.so/%23214"
                              << "/home/u/lib/libombrel.so" << 214;
        QTest::newRow("content") << "res:///home/u/lib/libombrel.so/126"
                                 << "/home/u/lib/libombrel.so" << 126;
        QTest::newRow("blank in path") << "res:///A B/x.so/%23215"
                                       << "/A B/x.so" << 215;
        // Must give the same path as the row before: a raw blank and %20 are two spellings of one
        // library.
        QTest::newRow("escaped blank") << "res:///A%20B/x.so/%23215"
                                       << "/A B/x.so" << 215;
        QTest::newRow("no number") << "res:///lib/x.so/"
                                   << "" << 0;
        QTest::newRow("name") << "res:///lib/x.so/page"
                              << "" << 0;
        // The segment reads "#0214". Refusing it leaves a resource number with a single decimal
        // spelling.
        QTest::newRow("leading zero") << "res:///lib/x.so/%230214"
                                      << "" << 0;
        QTest::newRow("sign") << "res:///lib/x.so/-1"
                              << "" << 0;
        // Eleven digits: 12345678901 is above 2147483647, the largest value a 32-bit int holds, so
        // it must be refused and not wrapped.
        QTest::newRow("too long") << "res:///lib/x.so/12345678901"
                                  << "" << 0;
        QTest::newRow("query") << "res:///lib/x.so/1?x=1"
                               << "" << 0;
        // With two slashes instead of three, "evil" is the host and not the first folder of the
        // path.
        QTest::newRow("host part") << "res://evil/lib/x.so/1"
                                   << "" << 0;
        // Without a slash after the scheme the path is relative, and a library has to be named by
        // an absolute one.
        QTest::newRow("relative") << "res:x.so/1"
                                  << "" << 0;
        QTest::newRow("other scheme") << "file:///lib/x.so/1"
                                      << "" << 0;
    }
    void resAddresses() {
        QFETCH(QString, address);
        QFETCH(QString, library);
        QFETCH(int, id);
        const auto parsed = host::parseResAddress(QUrl(address));
        // Checked before the fields are read, since a refused address has no library or id to
        // compare.
        QCOMPARE(parsed.has_value(), !library.isEmpty());
        if (parsed) {
            QCOMPARE(parsed->library, library);
            QCOMPARE(parsed->id, id);
        }
    }

    // The addresses the system forms name the library's path exactly, whatever it holds.
    void formedAddresses_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("page");
        QTest::newRow("blank") << "/A B/x.so"
                               << "res:///A B/x.so/%23215";
        // Each '%' of the path is written as %25, so "%1%41" becomes "%251%2541". Left alone,
        // "%41" would be read back as "A" and name another file.
        QTest::newRow("percent sequence") << "/A B/%1%41.so"
                                          << "res:///A B/%251%2541.so/%23215";
        // Unescaped, '#' would begin the fragment and '?' the query, and the path would be cut off
        // there.
        QTest::newRow("hash and question mark") << "/a#b?c/x.so"
                                                << "res:///a%23b%3Fc/x.so/%23215";
        // These characters have no special meaning in the path, so they stay as they are in the
        // formed text.
        QTest::newRow("quote, apostrophe, non-ASCII") << "/it's \"ü\"/x.so"
                                                      << "res:///it's \"ü\"/x.so/%23215";
    }
    void formedAddresses() {
        QFETCH(QString, library);
        QFETCH(QString, page);
        QCOMPARE(host::pageAddress(library, 215), page);
        // Both kinds of address must parse back to the same library. For the content address this
        // round trip is the check; its exact text is not compared.
        for (const QString& address : {page, host::contentAddress(library, 126)}) {
            const auto back = host::parseResAddress(QUrl(address));
            QVERIFY2(back, qPrintable(address));
            QCOMPARE(back->library, library);
        }
    }

    // Parts of a long call: put together in order from one frame; anything else is
    // malformed, and a call beyond the limit too long.
    void bridgeParts_data() {
        // A part is the separator, the sender's tag, the separator, "index/count", the separator
        // and then a piece of the text. Indexes start at 1. In the first row the pieces "ab" and
        // "c" make "abc".
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("call");
        using O = host::BridgeParts::Outcome;
        const QString s(host::kBridgePart);
        QTest::newRow("in order") << QStringList{s + "t" + s + "1/2" + s + "ab",
                                                 s + "t" + s + "2/2" + s + "c"}
                                  << int(O::Complete) << "abc";
        QTest::newRow("second part first")
            << QStringList{s + "t" + s + "2/2" + s + "c"} << int(O::Malformed) << "";
        // The tag changes from "t" to "u", so the second part does not continue the first even
        // though its index fits.
        QTest::newRow("another frame's part")
            << QStringList{s + "t" + s + "1/2" + s + "ab", s + "u" + s + "2/2" + s + "c"}
            << int(O::Malformed) << "";
        // A count of 1 is refused: the part form is for calls split into at least two pieces.
        QTest::newRow("one part only")
            << QStringList{s + "t" + s + "1/1" + s + "ab"} << int(O::Malformed) << "";
        QTest::newRow("no header") << QStringList{s + "t"} << int(O::Malformed) << "";
        // The first part of a three-part call is dropped when another part numbered 1 arrives. Its
        // "x" must not show up in the result, which is "ab".
        QTest::newRow("a new call starts over")
            << QStringList{s + "t" + s + "1/3" + s + "x", s + "t" + s + "1/2" + s + "a",
                           s + "t" + s + "2/2" + s + "b"}
            << int(O::Complete) << "ab";
        // Half the limit plus one, sent twice, exceeds the limit by one or two characters,
        // depending on whether the limit is odd or even. It is the sum of the parts that is too
        // long.
        const QString big(host::kBridgeCallLimit / 2 + 1, QLatin1Char('x'));
        QTest::newRow("too long") << QStringList{s + "t" + s + "1/2" + s + big,
                                                 s + "t" + s + "2/2" + s + big}
                                  << int(O::TooLong) << "";
    }
    void bridgeParts() {
        QFETCH(QStringList, parts);
        QFETCH(int, outcome);
        QFETCH(QString, call);
        host::BridgeParts assembler;
        QString got;
        host::BridgeParts::Outcome last = host::BridgeParts::Outcome::Partial;
        // Only the outcome of the last part is kept. In the rows that fail, got must still be
        // empty at the end, so an incomplete text is never handed out.
        for (const QString& p : parts)
            last = assembler.add(p, &got);
        QCOMPARE(int(last), outcome);
        QCOMPARE(got, call);
    }

    // The reply is compared as compact JSON text, so the type of a value counts too: 7 and "7" are
    // different replies.
    void bridgeCalls_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("reply");
        QTest::newRow("string") << "call"
                                << "Text"
                                << "[\"<b>x</b>\"]"
                                << "{\"value\":\"<b>x</b>\"}";
        // Fractions are rounded to the nearest integer, not cut off: 41.9 becomes 42.
        QTest::newRow("number to int") << "call"
                                       << "Number"
                                       << "[41.9]"
                                       << "{\"value\":42}";
        // A tie goes to the even neighbour: -2.5 lies between -3 and -2 and becomes -2. Rounding
        // away from zero would give -3.
        QTest::newRow("half to even") << "call"
                                      << "Number"
                                      << "[-2.5]"
                                      << "{\"value\":-2}";
        // 1e12 does not fit the 32-bit parameter, so the call reports an error instead of passing
        // a wrapped number.
        QTest::newRow("too big") << "call"
                                 << "Number"
                                 << "[1e12]"
                                 << "{\"error\":\"'Number': a number is out of range\"}";
        // Text that reads as a number is converted for an integer parameter. The "not a number"
        // row below shows the other case, where "x" is a type mismatch.
        QTest::newRow("text to int") << "call"
                                     << "Number"
                                     << "[\"12\"]"
                                     << "{\"value\":12}";
        // Booleans turn into capitalised words, unlike JavaScript's own "true" and "false".
        QTest::newRow("true to string") << "call"
                                        << "Text"
                                        << "[true]"
                                        << "{\"value\":\"True\"}";
        QTest::newRow("false to string") << "call"
                                         << "Text"
                                         << "[false]"
                                         << "{\"value\":\"False\"}";
        QTest::newRow("number to string") << "call"
                                          << "Text"
                                          << "[7]"
                                          << "{\"value\":\"7\"}";
        QTest::newRow("bool") << "call"
                              << "Flag"
                              << "[true]"
                              << "{\"value\":true}";
        // Null reaches a string parameter as an empty string and is not an error.
        QTest::newRow("null is empty") << "call"
                                       << "Text"
                                       << "[null]"
                                       << "{\"value\":\"\"}";
        QTest::newRow("string array") << "call"
                                      << "Names"
                                      << "[]"
                                      << "{\"value\":[\"a\",\"<b>\"]}";
        // Member names are matched without regard to case, so "text" finds Text.
        QTest::newRow("name case") << "call"
                                   << "text"
                                   << "[\"a\"]"
                                   << "{\"value\":\"a\"}";
        // Reading a method as if it were a property does not call it. The reply only says that the
        // name belongs to a method.
        QTest::newRow("get of a method") << "get"
                                         << "Text"
                                         << "[]"
                                         << "{\"method\":true}";
        QTest::newRow("unknown") << "call"
                                 << "Nope"
                                 << "[]"
                                 << "{\"error\":\"Object doesn't support property or method "
                                    "'Nope'\"}";
        QTest::newRow("unknown get") << "get"
                                     << "Nope"
                                     << "[]"
                                     << "{\"error\":\"Object doesn't support property or "
                                        "method 'Nope'\"}";
        QTest::newRow("too few") << "call"
                                 << "Number"
                                 << "[]"
                                 << "{\"error\":\"'Number': wrong number of arguments\"}";
        QTest::newRow("not a number") << "call"
                                      << "Number"
                                      << "[\"x\"]"
                                      << "{\"error\":\"'Number': type mismatch\"}";
        // An object has no counterpart among the argument types, so it is refused with its own
        // message, distinct from the type mismatch of unreadable text.
        QTest::newRow("object argument") << "call"
                                         << "Text"
                                         << "[{\"a\":1}]"
                                         << "{\"error\":\"'Text': an argument has no matching "
                                            "type\"}";
        // The name is a valid member here, so the error can come only from the kind.
        QTest::newRow("unknown kind") << "delete"
                                      << "Text"
                                      << "[]"
                                      << "{\"error\":\"Unknown bridge request 'delete'\"}";
    }
    void bridgeCalls() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, args);
        QFETCH(QString, reply);
        // adopt takes over the reference that the new object starts with, so the pointer releases
        // the probe at the end of the row.
        auto probe = com::ComPtr<Probe>::adopt(new Probe());
        const host::BridgeRequest request{"t", kind, name, json(args.toUtf8()).toArray()};
        const QJsonObject got = host::invokeOnPageObject(probe.get(), request);
        QCOMPARE(QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact)), reply);
    }

    // Property reads go to the object every time.
    void propertiesAreNotCached() {
        auto probe = com::ComPtr<Probe>::adopt(new Probe());
        // Sends a fresh "get" request on each call, so a remembered value could come only from the
        // bridge itself.
        auto get = [&] {
            return host::invokeOnPageObject(probe.get(), {"t", "get", "Value", {}})
                .value("value")
                .toInt();
        };
        QCOMPARE(get(), 0);
        // Changes the object behind the bridge's back. A cached reply would still give 0 in the
        // next comparison.
        probe->value = 5;
        QCOMPARE(get(), 5);
        // The assigned value is rounded like a method argument, so 9.7 is stored as 10.
        host::invokeOnPageObject(probe.get(), {"t", "put", "Value", QJsonArray{9.7}});
        QCOMPARE(probe->value, 10);
        QCOMPARE(get(), 10);
    }

    void bridgePayloads_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("valid");
        QTest::newRow("call") << R"({"t":"x","k":"call","n":"Echo","a":["a"]})" << true;
        // An empty tag is accepted and so is a missing argument list, as a property read needs no
        // arguments.
        QTest::newRow("no args") << R"({"t":"","k":"get","n":"Counter"})" << true;
        QTest::newRow("not json") << "Echo(1)" << false;
        // Valid JSON is not enough: the top level must be an object.
        QTest::newRow("array") << "[1]" << false;
        QTest::newRow("numeric name") << R"({"t":"x","k":"call","n":5,"a":[]})" << false;
        // The list may be left out, but if "a" is present it has to be an array.
        QTest::newRow("args not a list") << R"({"t":"x","k":"call","n":"E","a":1})" << false;
    }
    void bridgePayloads() {
        QFETCH(QString, payload);
        QFETCH(bool, valid);
        QCOMPARE(host::parseBridgeRequest(payload).has_value(), valid);
    }

    // A class is found through its registration; each library is loaded once.
    void libraryCache() {
        auto& cache = host::LibraryCache::instance();
        // Has to come before registerServer below, since it checks the answer for a class that
        // nothing has registered yet.
        const auto unregistered = cache.libraryFor(CLSID_TestControl);
        QVERIFY(!unregistered);
        QVERIFY2(unregistered.error().text.contains("not registered"),
                 qPrintable(unregistered.error().text));

        const QString path = qEnvironmentVariable("DV_TEST_CONTROL");
        const auto loaded = cache.load(path);
        // The conditional keeps error() from being asked of a result that holds a library.
        QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.error().text));
        loader::Library* lib = *loaded;
        QCOMPARE(lib->registerServer(), com::S_OK);
        // The registration holds the canonical path, so the expected value is resolved too, in
        // case DV_TEST_CONTROL goes through a symbolic link.
        QCOMPARE(host::registeredLibrary(CLSID_TestControl), QFileInfo(path).canonicalFilePath());
        // Compares pointers: lookup by class must give the very library that load returned, not a
        // second copy. The next line asks the same of lookup by path.
        QCOMPARE(cache.libraryFor(CLSID_TestControl).valueOr(nullptr), lib);
        QCOMPARE(cache.find(path), lib);
        QVERIFY(!lib->resource("HTML", 1).isEmpty());
        // A resource that does not exist comes back as empty data, so callers tell it apart by
        // isEmpty().
        QVERIFY(lib->resource("HTML", 999).isEmpty());
        QVERIFY(lib->resource("REGISTRY", 1).isEmpty());

        const auto missing = cache.load(m_home.filePath("missing.so"));
        QVERIFY(!missing);
        QVERIFY(!missing.error().text.isEmpty());
        // A failed load leaves no entry behind, so a later find does not return a library that was
        // never loaded.
        QVERIFY(!cache.find(m_home.filePath("missing.so")));
        // Takes the registration back, so the class is unregistered again as it was at the start
        // of this slot.
        QCOMPARE(lib->unregisterServer(), com::S_OK);
    }
};

// These slots need neither windows nor the web engine, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestHostCore)
#include "tst_hostcore.moc"
