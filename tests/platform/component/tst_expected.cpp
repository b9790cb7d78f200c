/*
 * Checks a result type that holds either a value or a failure made of a status code and a text.
 * Two small helpers produce both outcomes: one computes a value, the other keeps only its success
 * or passes its failure on. The tests read outcomes directly, then let a failure be thrown inside
 * a guarded call, which turns it back into a status and an error text. A last table checks how
 * status codes are printed.
 */
#include "platform/component/Expected.h"

#include <QTest>
#include <memory>

using namespace com;

namespace {

// The top bit is set, so the cast gives a negative status, which counts as a failure.
constexpr HRESULT E_SAMPLE = static_cast<HRESULT>(0x80070005u);

Expected<int> half(int n) {
    if (n % 2)
        return Failure{E_SAMPLE, QStringLiteral("%1 is odd").arg(n)};
    return n / 2;
}

Expected<void> even(int n) {
    // The value is dropped but a failure travels on unchanged, so even(3) reports the text half(3)
    // wrote: "3 is odd".
    if (const auto h = half(n); !h)
        return h.error();
    return {};
}

} // namespace

class TestExpected : public QObject {
    Q_OBJECT
private slots:
    void valueOrFailure() {
        const auto ok = half(8);
        QVERIFY(ok.hasValue());
        QCOMPARE(*ok, 4);
        QCOMPARE(ok.orThrow(), 4);
        QCOMPARE(ok.valueOr(-1), 4);
        const auto odd = half(7);
        QVERIFY(!odd);
        QCOMPARE(odd.error().code, E_SAMPLE);
        QCOMPARE(odd.error().text, QStringLiteral("7 is odd"));
        QCOMPARE(half(7).valueOr(-1), -1);
        QCOMPARE(half(6).valueOr(-1), 3);
        QVERIFY(even(2));
        QCOMPARE(even(3).error().text, QStringLiteral("3 is odd"));
    }

    // Inside an operation a failure reaches the guard as its status and last error.
    void orThrowReachesTheGuard() {
        QString lastError;
        int got = 0;
        QCOMPARE(guard(lastError, [&] { got = half(10).orThrow(); }), S_OK);
        QCOMPARE(got, 5);
        QVERIFY(lastError.isEmpty());
        QCOMPARE(guard(lastError, [&] { got = half(11).orThrow(); }), E_SAMPLE);
        QCOMPARE(lastError, QStringLiteral("11 is odd"));
        // The throw leaves the lambda before the assignment, so the 5 from half(10) is still
        // there.
        QCOMPARE(got, 5);
        QCOMPARE(guard(lastError, [] { even(13).orThrow(); }), E_SAMPLE);
        QCOMPARE(lastError, QStringLiteral("13 is odd"));
    }

    // A value that can only be moved comes out whole.
    void moveOnlyValue() {
        Expected<std::unique_ptr<int>> made(std::make_unique<int>(7));
        // The move lets orThrow hand over the pointer itself, since a unique_ptr cannot be copied
        // out.
        std::unique_ptr<int> p = std::move(made).orThrow();
        QVERIFY(p);
        QCOMPARE(*p, 7);
    }

    // Status codes in messages: eight digits whatever the sign, as people look them up.
    void hexStatusText_data() {
        QTest::addColumn<HRESULT>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << S_OK << "0x00000000";
        QTest::newRow("false") << S_FALSE << "0x00000001";
        QTest::newRow("failure") << E_FAIL << "0x80004005";
        QTest::newRow("all bits") << HRESULT(-1) << "0xffffffff";
    }
    void hexStatusText() {
        QFETCH(HRESULT, status);
        QFETCH(QString, text);
        QCOMPARE(hexStatus(status), text);
    }
};

QTEST_GUILESS_MAIN(TestExpected)
#include "tst_expected.moc"
