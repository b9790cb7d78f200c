// numyx's imports while other processes change the same stores: the outcome it reports is
// its own, and a cypher name stays unique. Also the import of the shipped cyphers.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

namespace {

struct Run {
    int code;
    QByteArray out;
    QByteArray err;
};

Run finish(QProcess& p) {
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// numyx and its library copied into a folder of their own, where the stores then live.
struct Client {
    QTemporaryDir dir;
    QTemporaryDir config;
    Client() {
        const QString bin = qEnvironmentVariable("DV_BIN_DIR");
        QFile::copy(bin + "/numyx", program());
        QFile::copy(bin + "/libombrel.so", dir.filePath("libombrel.so"));
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    QString program() const { return dir.filePath("numyx"); }
    std::unique_ptr<QProcess> start(const QStringList& args) const {
        auto p = std::make_unique<QProcess>();
        p->start(program(), args);
        return p;
    }
    Run operator()(const QStringList& args) const { return finish(*start(args)); }
    QString file(const QString& name, const QByteArray& content) const {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return f.fileName();
    }
    QStringList cyphers() const {
        return QString::fromUtf8((*this)({"cyphers", "list"}).out).split('\n', Qt::SkipEmptyParts);
    }
};

// Another program adding and removing a word over and over in the client's archive.
struct Churn {
    QProcess process;
    explicit Churn(const Client& client) {
        process.start(QCoreApplication::applicationDirPath() + "/archive_churn",
                      {client.dir.path()});
        [&] {
            QVERIFY(process.waitForReadyRead(30000));
            QCOMPARE(process.readLine().trimmed(), QByteArray("churning"));
        }();
    }
    ~Churn() {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            process.kill();
    }
};

} // namespace

class TestNumyxImports : public QObject {
    Q_OBJECT
private slots:
    // Eight processes import one name at once, round after round: one of them adds it, the
    // others are refused with the duplicate-name text, and the name is stored once.
    void eightProcessesImportOneName() {
        Client numyx;
        const QString txt = numyx.file("c.txt", "A,1\nB,2\n");
        QStringList expected;
        for (int round = 0; round < 20; ++round) {
            const QString name = QStringLiteral("Same%1").arg(round);
            std::vector<std::unique_ptr<QProcess>> running;
            for (int p = 0; p < 8; ++p)
                running.push_back(numyx.start({"cyphers", "import", txt, name}));
            int added = 0;
            for (auto& p : running) {
                const Run r = finish(*p);
                if (r.code == 0) {
                    ++added;
                    continue;
                }
                QVERIFY2(r.code == 1 && r.err.contains("This name already exists within the "
                                                       "database"),
                         r.err.constData());
            }
            QCOMPARE(added, 1);
            expected << name;
        }
        QCOMPARE(numyx.cyphers(), expected);
    }

    // While another program adds and removes records, a refused import still exits 1 and a
    // good one 0: the outcome is the import's own, not a count of the records.
    void importOutcomesUnderConcurrentChanges() {
        Client numyx;
        const QString bad = numyx.file("bad.xml", "this is not xml");
        const QString good = numyx.file(
            "good.xml", "<Object Cypher=\"GoN\" NumericEquivalent=\"7\" Sent=\"0\" Word=\"taken\" "
                        "Note=\"\"/>");
        const Churn churn(numyx);
        for (int i = 0; i < 10; ++i) {
            const Run refused = numyx({"archive", "import", bad});
            QVERIFY2(refused.code == 1 && refused.err.contains("Parse Error"),
                     refused.err.constData());
            const Run taken = numyx({"archive", "import", good});
            QVERIFY2(taken.code == 0, taken.err.constData());
        }
        const QByteArray list = numyx({"archive", "list"}).out;
        QCOMPARE(list.count("taken\t"), 10);

        // The same for cyphers: a refused file exits 1 without counting names.
        const Run missing = numyx({"cyphers", "import", numyx.dir.filePath("none.txt"), "Missing"});
        QCOMPARE(missing.code, 1);
        QVERIFY(missing.err.contains("Unable to open the selected import file!"));
    }

    // Every ready-made cypher under its file's name; a name in use is skipped and said so,
    // and a second run skips them all.
    void shippedCyphers() {
        Client numyx;
        const QStringList files = QDir(qEnvironmentVariable("DV_SOURCE_DIR") + "/data/cyphers")
                                      .entryList({"*.txt"}, QDir::Files, QDir::Name);
        QVERIFY(files.contains("Sumerian.txt"));
        QStringList names;
        for (const QString& file : files)
            names << QFileInfo(file).completeBaseName();
        QCOMPARE(numyx({"cyphers", "import", numyx.file("mine.txt", "A,1\n"), "Sumerian"}).code, 0);

        const Run first = numyx({"cyphers", "import", "--shipped"});
        QVERIFY2(first.code == 0, first.err.constData());
        QStringList imported = names;
        imported.removeOne("Sumerian");
        QByteArray expected;
        for (const QString& name : imported)
            expected += "imported " + name.toUtf8() + "\n";
        QCOMPARE(first.out, expected);
        // Sumerian is skipped; the Hebrew and Greek cyphers each end with the notice that
        // their letters count only with CountAllLetters.
        QCOMPARE(first.err.count("skipped "), 1);
        QVERIFY(first.err.contains("skipped Sumerian: the name is in use\n"));
        QCOMPARE(first.err.count("holds letters beyond A-Z"),
                 imported.filter(QRegularExpression("^(Hebrew|Greek) ")).size());
        QVERIFY(first.err.contains("The cypher \"Hebrew Standard\" holds letters beyond A-Z"));
        QCOMPARE(numyx.cyphers(), QStringList{"Sumerian"} + imported);
        // The stored Sumerian is the user's own, not the shipped one.
        QCOMPARE(numyx({"value", "--cypher", "Sumerian", "ab"}).out, QByteArray("1\n"));
        QCOMPARE(numyx({"value", "--cypher", "English Ordinal", "ab"}).out, QByteArray("3\n"));

        const Run again = numyx({"cyphers", "import", "--shipped"});
        QCOMPARE(again.code, 0);
        QVERIFY(again.out.isEmpty());
        QCOMPARE(again.err.count("skipped "), names.size());

        QCOMPARE(numyx({"cyphers", "import", "--shipped", "x.txt", "X"}).code, 2);
        QCOMPARE(numyx({"cyphers", "import", "x.txt"}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestNumyxImports)
#include "tst_numyximports.moc"
