#include <QProcess>
#include <QTest>

namespace {
struct Run {
    int code;
    QByteArray out;
    QByteArray err;
};
Run numyx(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(qEnvironmentVariable("DV_BIN_DIR") + "/numyx", args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}
} // namespace

class TestNumyx : public QObject {
    Q_OBJECT
private slots:
    void value_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("arguments") << QStringList{"value", "Hello", "ABC", ""} << QByteArray()
                                   << QByteArray("18\n36\n0\n");
        QTest::newRow("stdin lines") << QStringList{"value"} << QByteArray("Hello\r\nZz\n\nAZ")
                                     << QByteArray("18\n-24\n0\n1\n");
        QTest::newRow("invalid UTF-8 and NUL") << QStringList{"value"}
                                               << QByteArray("\xff\xfe"
                                                             "A\0B\n",
                                                             6)
                                               << QByteArray("25\n");
    }
    void value() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, out);
        const Run r = numyx(args, input);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, out);
    }

    void bulkAcrossBufferBoundaries() {
        // More than one read buffer of lines, so lines straddle chunk ends.
        QByteArray input;
        for (int i = 0; i < 300000; ++i)
            input += "Hello\n";
        const Run r = numyx({"value"}, input);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count("18\n"), 300000);
        QCOMPARE(r.out.size(), 300000 * 3);
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("inOut");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("usage: numyx");
        QTest::newRow("value help")
            << QStringList{"value", "--help"} << 0 << QByteArray("usage: numyx");
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("numyx 1.0.0");
        QTest::newRow("nothing") << QStringList{} << 2 << QByteArray();
        QTest::newRow("unknown") << QStringList{"frobnicate"} << 2 << QByteArray();
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, inOut);
        const Run r = numyx(args);
        QCOMPARE(r.code, code);
        QVERIFY(r.out.contains(inOut));
        if (code == 2)
            QVERIFY(r.err.contains("usage: numyx"));
    }
};

QTEST_GUILESS_MAIN(TestNumyx)
#include "tst_numyx.moc"
