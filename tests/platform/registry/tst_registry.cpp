/*
 * Checks the registry store from outside, through keys, batches and the JSON file behind a root.
 * init() points XDG_CONFIG_HOME at an emptied temporary directory, so rootFile() resolves into it
 * and the registry_writer processes started here inherit the same place. The tests go from plain
 * reads and writes to damaged and unreadable files, then to batches that delay the write and to
 * processes competing for one file. Those that start processes need the registry_writer program
 * beside the test binary and rely on its exit codes.
 */
#include "platform/registry/Registry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace reg;

class TestRegistry : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // keys left by the one before. The directory has to be made again because QTemporaryDir
    // creates it only once, when the object is built.
    void init() {
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    }

    void filesPerRoot() {
        QCOMPARE(rootFile(Root::CurrentUser), m_home.path() + "/dodevavovo/HKEY_CURRENT_USER.json");
        QCOMPARE(rootFile(Root::ClassesRoot), m_home.path() + "/dodevavovo/HKEY_CLASSES_ROOT.json");
        Key k;
        QCOMPARE(
            Key::create(Root::LocalMachine, "Software\\Microsoft\\Internet Explorer\\Toolbar", &k),
            ERROR_SUCCESS);
        // Outside a batch create() writes at once, and only to the file of its own root.
        QVERIFY(QFile::exists(rootFile(Root::LocalMachine)));
        QVERIFY(!QFile::exists(rootFile(Root::CurrentUser)));
    }

    void valuesOfEveryType_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("string") << "Server" << int(Type::String)
                                << QString::fromUtf8("http://ä.example/").toUtf8();
        QTest::newRow("empty string") << "Page" << int(Type::String) << QByteArray();
        // The length is given because the data starts with a zero byte, which would end a plain C
        // string at once.
        QTest::newRow("binary") << "Blob" << int(Type::Binary) << QByteArray("\x00\x01\xff", 3);
        QTest::newRow("zero-length binary")
            << "{4647DAB5-5E45-4592-91B0-D0E7C20DC999}" << int(Type::Binary) << QByteArray();
        // The bytes come from Value::dword() itself, so this row checks that they survive storage,
        // not in which order they are laid out.
        QTest::newRow("dword") << "Count" << int(Type::Dword) << Value::dword(0xdeadbeef).data;
        // The default value of a key is the one with an empty name.
        QTest::newRow("default value") << "" << int(Type::String) << QByteArray("Ombrel Research");
    }
    // Writes through one key, closes it and reads through a second whose path and value name
    // differ in case, so lookup must ignore case while type and bytes come back unchanged. The
    // rows without data also show that an empty value is not taken for a missing one.
    void valuesOfEveryType() {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        const Value v{Type(type), data};
        Key k;
        QCOMPARE(Key::create(Root::CurrentUser, "Software\\NUMYX\\DODEVAVOVO\\Preferences", &k),
                 ERROR_SUCCESS);
        QCOMPARE(k.setValue(name, v), ERROR_SUCCESS);
        k.close();
        Key r;
        QCOMPARE(Key::open(Root::CurrentUser, "software\\numyx\\dodevavovo\\PREFERENCES",
                           Access::Read, &r),
                 ERROR_SUCCESS);
        Value back;
        QCOMPARE(r.queryValue(name.toUpper(), &back), ERROR_SUCCESS);
        QCOMPARE(back, v);
        // The access asked for at open() decides: a key opened for reading refuses to write,
        // although the same value was just stored through another key.
        QCOMPARE(r.setValue("x", v), ERROR_ACCESS_DENIED);
        r.close();
        // A closed key reports an invalid handle, not a missing value, so a caller can tell the
        // two apart.
        QCOMPARE(r.queryValue(name, &back), ERROR_INVALID_HANDLE);
    }

    void missingKeysAndValues() {
        Key k;
        QCOMPARE(Key::open(Root::CurrentUser, "Software\\Nothing", Access::Read, &k),
                 ERROR_FILE_NOT_FOUND);
        QVERIFY(!k.isOpen());
        QCOMPARE(Key::create(Root::CurrentUser, "Software\\Empty", &k), ERROR_SUCCESS);
        // The status alone answers whether a value exists, so a null output pointer is accepted
        // for this lookup.
        QCOMPARE(k.queryValue("none", nullptr), ERROR_FILE_NOT_FOUND);
        QCOMPARE(k.deleteValue("none"), ERROR_FILE_NOT_FOUND);
        QCOMPARE(Key::deleteTree(Root::CurrentUser, "Software\\Nothing"), ERROR_FILE_NOT_FOUND);
        // An empty key exists once created.
        QCOMPARE(Key::open(Root::CurrentUser, "Software\\Empty", Access::Read, &k), ERROR_SUCCESS);
    }

    void enumerateDeleteAndTree() {
        Key k;
        // "{X}" is never created by itself. create() also makes the missing parents of a path,
        // which the open of "{X}" below depends on.
        Key::create(Root::ClassesRoot, "CLSID\\{X}\\InprocServer32", &k);
        k.setValue("", Value::string("/lib/libombrel.so"));
        k.setValue("ThreadingModel", Value::string("Apartment"));
        Key::create(Root::ClassesRoot, "CLSID\\{X}\\ProgID", &k);
        Key::create(Root::ClassesRoot, "CLSID\\{Y}", &k);
        Key parent;
        QCOMPARE(Key::open(Root::ClassesRoot, "CLSID\\{X}", Access::Read, &parent), ERROR_SUCCESS);
        QStringList names;
        QCOMPARE(parent.subkeys(&names), ERROR_SUCCESS);
        // subkeys() gives the names of direct children, without their path.
        QCOMPARE(names, (QStringList{"InprocServer32", "ProgID"}));
        Key inproc;
        Key::open(Root::ClassesRoot, "CLSID\\{X}\\InprocServer32", Access::Write, &inproc);
        inproc.valueNames(&names);
        // The default value is listed like the others, under its empty name.
        QCOMPARE(names, (QStringList{"", "ThreadingModel"}));
        QCOMPARE(inproc.deleteValue("threadingmodel"), ERROR_SUCCESS);
        inproc.valueNames(&names);
        QCOMPARE(names, QStringList{""});
        // Takes "{X}" with its children in one call. The sibling "{Y}" must survive, which the
        // last check reads from the parent.
        QCOMPARE(Key::deleteTree(Root::ClassesRoot, "CLSID\\{X}"), ERROR_SUCCESS);
        QCOMPARE(Key::open(Root::ClassesRoot, "CLSID\\{X}\\ProgID", Access::Read, &k),
                 ERROR_FILE_NOT_FOUND);
        Key clsid;
        Key::open(Root::ClassesRoot, "CLSID", Access::Read, &clsid);
        clsid.subkeys(&names);
        QCOMPARE(names, QStringList{"{Y}"});
    }

    void damagedFileReadsAsEmpty_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x00\xff not json", 11);
        QTest::newRow("truncated") << QByteArray("{\"keys\": [{\"name\": \"Software\"");
        QTest::newRow("wrong shapes") << QByteArray("{\"keys\": {\"a\": 1}, \"values\": 7}");
        QTest::newRow("array") << QByteArray("[1, 2]");
        // This is valid JSON with a usable key, but value "v" holds a number where text is
        // expected. It is the only row that names "v" at all, so it is the one that tests leaving
        // out a single bad value.
        QTest::newRow("bad value")
            << QByteArray("{\"keys\":[{\"name\":\"Software\",\"values\":[{\"name\":\"v\",\"type\":"
                          "\"REG_SZ\",\"data\":5}]}]}");
    }
    void damagedFileReadsAsEmpty() {
        QFETCH(QByteArray, content);
        QDir().mkpath(m_home.path() + "/dodevavovo");
        QFile f(rootFile(Root::CurrentUser));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Key k;
        const Status open = Key::open(Root::CurrentUser, "Software", Access::Read, &k);
        // The rows differ in how much of the tree can be recovered, so open() may succeed or fail.
        // If it succeeds, "v" must still be missing, and the subkey list only has to return.
        if (open == ERROR_SUCCESS) {
            QCOMPARE(k.queryValue("v", nullptr), ERROR_FILE_NOT_FOUND);
            QStringList names;
            k.subkeys(&names);
        }
        // Whatever the old content was, the root must accept new keys and values afterwards.
        QCOMPARE(Key::create(Root::CurrentUser, "Software\\New", &k), ERROR_SUCCESS);
        QCOMPARE(k.setValue("v", Value::string("x")), ERROR_SUCCESS);
        Value v;
        QCOMPARE(k.queryValue("v", &v), ERROR_SUCCESS);
        QCOMPARE(v.toString(), QStringLiteral("x"));
    }

    void damagedFileIsKeptAside() {
        QDir().mkpath(m_home.path() + "/dodevavovo");
        QFile f(rootFile(Root::CurrentUser));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ hand edited, broken");
        f.close();
        Key k;
        // create() writes, and the content it could not parse must first be put under a name
        // ending in ".damaged", byte for byte. Otherwise one typing error in a hand edit would
        // cost the user the whole root.
        QCOMPARE(Key::create(Root::CurrentUser, "Software", &k), ERROR_SUCCESS);
        QFile kept(rootFile(Root::CurrentUser) + ".damaged");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{ hand edited, broken"));
    }

    // A file that exists but cannot be read is never replaced: the write fails.
    void unreadableFileIsNeverReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no read permission") << "permission";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("dangling link") << "link";
    }
    // Builds one of three files that cannot be read and checks that create() fails and leaves it
    // in place. The permission case needs another user, so it runs in a child process and returns
    // early; the other two run in this process.
    void unreadableFileIsNeverReplaced() {
        QFETCH(QString, kind);
        const QString folder = m_home.path() + "/dodevavovo";
        QDir().mkpath(folder);
        const QString file = rootFile(Root::CurrentUser);
        const QByteArray kept("{\"keys\": [{\"name\": \"Software\"}]}");
        if (kind == "permission") {
            // Root reads every file, so the writer runs as an ordinary user.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kept);
            f.close();
            // The owner may write but not read, so a store that ignored the read error could still
            // overwrite the content.
            QFile::setPermissions(file, QFile::WriteOwner);
            const uid_t nobody = 65534;
            // Giving files away needs privilege, so this row passes only when the test runs as
            // root. The directories change owner too, so that missing rights on them are not what
            // stops the writer.
            for (const QString& p : {m_home.path(), folder, file})
                QCOMPARE(::chown(QFile::encodeName(p).constData(), nobody, nobody), 0);
            QFile::setPermissions(m_home.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QProcess writer;
            // The group must change first, because after setuid() the process has lost the right
            // to change it. This runs in the forked child, so a failure leaves through _exit(),
            // without the parent's exit handlers, and 9 differs from the codes the writer returns.
            writer.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(9);
            });
            writer.start(QCoreApplication::applicationDirPath() + "/registry_writer", {"v", "1"});
            QVERIFY(writer.waitForFinished(60000));
            // The writer returns 3 when create() fails, so the fault shows before a value is set.
            QCOMPARE(writer.exitCode(), 3);
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
            QFile back(file);
            QVERIFY(back.open(QIODevice::ReadOnly));
            QCOMPARE(back.readAll(), kept);
            return;
        }
        // Both kinds defeat a simple check. A normal open of a FIFO for reading blocks until
        // something writes to it, and QFile::exists() follows links, so a dangling one looks like
        // a root that has no file yet.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(folder + "/gone", file));
        Key k;
        QCOMPARE(Key::create(Root::CurrentUser, "Software\\New", &k), ERROR_READ_FAULT);
        {
            // A batch delays the write, yet the read fault must come from create() itself, since
            // the end of a scope has no status to return.
            Batch batch{Root::CurrentUser};
            QCOMPARE(Key::create(Root::CurrentUser, "Software\\New", &k), ERROR_READ_FAULT);
        }
        const QFileInfo info(file);
        // A replacement would be a regular file and no link, and so would fail both halves of this
        // check.
        QVERIFY(info.isSymLink() || !info.isFile());
        QVERIFY(!QFile::exists(file + ".damaged"));
    }

    void batchWritesOnce() {
        {
            // The batch covers one root and writes it when the scope ends. The key is declared
            // after it and is therefore destroyed before that write.
            Batch batch{Root::ClassesRoot};
            Key k;
            QCOMPARE(Key::create(Root::ClassesRoot, "CLSID\\{Z}", &k), ERROR_SUCCESS);
            QCOMPARE(k.setValue("", Value::string("Z Class")), ERROR_SUCCESS);
            // Visible inside the batch, not yet on disk.
            Value v;
            QCOMPARE(k.queryValue("", &v), ERROR_SUCCESS);
            QVERIFY(!QFile::exists(rootFile(Root::ClassesRoot)));
            // Roots outside the batch are written at once.
            Key::create(Root::CurrentUser, "Software", &k);
            QVERIFY(QFile::exists(rootFile(Root::CurrentUser)));
        }
        Key k;
        QCOMPARE(Key::open(Root::ClassesRoot, "CLSID\\{Z}", Access::Read, &k), ERROR_SUCCESS);
        Value v;
        k.queryValue("", &v);
        QCOMPARE(v.toString(), QStringLiteral("Z Class"));
    }

    // The names do not overlap, a0 to a59 and b0 to b59, so exactly 120 must remain. A write based
    // on an outdated read would drop names of the other process and lower the count.
    void twoProcessesWriteAtOnce() {
        QProcess a, b;
        const QString writer = QCoreApplication::applicationDirPath() + "/registry_writer";
        a.start(writer, {"a", "60"});
        b.start(writer, {"b", "60"});
        QVERIFY(a.waitForFinished(120000) && b.waitForFinished(120000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        Key k;
        QCOMPARE(Key::open(Root::CurrentUser, "Software\\Race", Access::Read, &k), ERROR_SUCCESS);
        QStringList names;
        k.valueNames(&names);
        QCOMPARE(names.size(), 120);
        QVERIFY(names.contains("a59") && names.contains("b0"));
    }

    // 32 processes setting one value 20 times each: every write gets the lock in time and
    // the file holds one of them whole.
    void thirtyTwoWritersOfOneValue() {
        const QString writer = QCoreApplication::applicationDirPath() + "/registry_writer";
        std::vector<std::unique_ptr<QProcess>> writers;
        // All processes are started before the first wait, so that their writes overlap.
        for (int p = 0; p < 32; ++p) {
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->start(writer, {"Page", "20", "one"});
        }
        std::vector<long long> micros;
        for (auto& w : writers) {
            QVERIFY(w->waitForFinished(120000));
            QCOMPARE(w->exitCode(), 0);
            for (const QByteArray& line : w->readAllStandardOutput().split('\n'))
                if (!line.isEmpty())
                    micros.push_back(line.toLongLong());
        }
        QCOMPARE(micros.size(), std::size_t(32 * 20));
        std::sort(micros.begin(), micros.end());
        // The times are reported, not checked. With 640 sorted entries the median is element 320
        // and p99 is element 640 * 99 / 100 = 633. Integer division rounds down, so 1999
        // microseconds show as 1 ms. A time spans create() and setValue(), including any wait for
        // the lock.
        qInfo("32 writers, 640 writes: median %lld ms, p99 %lld ms, longest %lld ms",
              micros[micros.size() / 2] / 1000, micros[micros.size() * 99 / 100] / 1000,
              micros.back() / 1000);
        Key k;
        QCOMPARE(Key::open(Root::CurrentUser, "Software\\Race", Access::Read, &k), ERROR_SUCCESS);
        Value v;
        QCOMPARE(k.queryValue("Page", &v), ERROR_SUCCESS);
        // Each process stores the numbers 0 to 19 in turn, so whichever write came last lies in
        // this range.
        QVERIFY(v.toString().toInt() >= 0 && v.toString().toInt() < 20);
        QStringList names;
        k.valueNames(&names);
        QCOMPARE(names, QStringList{"Page"});
    }
};

// No display is needed, but applicationDirPath() needs the QCoreApplication this creates.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
