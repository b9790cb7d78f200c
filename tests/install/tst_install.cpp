// The product as a user gets it: installed into a temporary DESTDIR with prefix /usr from a
// build configured for installation, and run from there with a home of its own.
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Installs one configured tree twice into temporary roots, then drives the installed programs as
// child processes and judges them by exit code, output and the files they leave. run() starts the
// commands that end by themselves, Home keeps a child's settings and data in a temporary folder,
// and filesUnder() turns a tree into a sorted list to compare. QtTest calls initTestCase() before
// the data functions and tests, which rely on the two roots it fills. The tools and the tree come
// in as DV_ macros; the build's own numyx is found through DV_BIN_DIR in the environment.
struct Run {
    int code;
    QByteArray out;
    QByteArray err;
};

// Arguments travel as a list with no shell between, so "Hello, World!" or a name with spaces stays
// one argument. Bare names such as readelf are looked up in PATH. The default environment is read
// anew at each call, and the timeout is in milliseconds.
Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
        int timeout = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeout))
        p.kill();
    // A child ended by a signal has no exit code of its own; -1 stands for that, since a normal
    // exit on Linux gives 0 to 255.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// A home of its own: settings, registry and data all inside it.
struct Home {
    // The folder is deleted with the Home, so a Home has to outlive the processes that use it.
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    explicit Home(bool ownDataHome = false) {
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        // Removed first in either case: a value inherited from the caller would send the child to
        // the real user's data.
        env.remove("XDG_DATA_HOME");
        if (ownDataHome)
            env.insert("XDG_DATA_HOME", dir.filePath("data"));
        // Lets programs that need a Qt platform start without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The installed programs are built without sanitizers.
        env.remove("ASAN_OPTIONS");
        env.remove("LSAN_OPTIONS");
    }
    // Where the child should keep its data, read from the same environment it is given:
    // <dir>/data/dodevavovo with ownDataHome, else <dir>/.local/share/dodevavovo, the XDG default
    // under HOME.
    QString dataFolder() const {
        return env.contains("XDG_DATA_HOME") ? env.value("XDG_DATA_HOME") + "/dodevavovo"
                                             : dir.filePath(".local/share/dodevavovo");
    }
};

// Paths come back without the folder but with their leading slash, provided the folder is passed
// without a trailing one: for /tmp/a/usr, the file /tmp/a/usr/bin/numyx gives "/bin/numyx".
// Folders are walked but not listed themselves.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size());
    // The iterator promises no order, and callers compare whole lists.
    files.sort();
    return files;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_destdir;
    // The same tree installed under the prefix CMake picks when none is given.
    QTemporaryDir m_localDestdir;
    // The path is appended as it stands, so it must begin with a slash: "/bin/numyx" gives
    // <destdir>/usr/bin/numyx.
    QString usr(const QString& path = {}) const { return m_destdir.filePath("usr") + path; }
    QString numyx() const { return usr("/bin/numyx"); }

private slots:
    void initTestCase() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of the absolute install paths, so /usr/bin/numyx is written
        // below the temporary folder and the real /usr stays untouched.
        env.insert("DESTDIR", m_destdir.path());
        const Run install = run(DV_CMAKE, {"--install", DV_INSTALLED_TREE}, env);
        QVERIFY2(install.code == 0, install.err.constData());
        // The second install overrides the configured prefix and needs a root of its own, or the
        // two trees would mix and the file comparisons would count both.
        env.insert("DESTDIR", m_localDestdir.path());
        const Run local =
            run(DV_CMAKE, {"--install", DV_INSTALLED_TREE, "--prefix", "/usr/local"}, env);
        QVERIFY2(local.code == 0, local.err.constData());
    }

    void filesAreWhereTheRulesSay_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QStringList programs{"/bin/numyx", "/bin/dodevavovo-regsvr", "/bin/dodevavovo-native-host",
                             "/bin/dodevavovo-server"};
#ifdef DV_HAS_BROWSER
        programs << "/bin/dodevavovo";
#endif
        for (const QString& p : programs)
            QTest::newRow(qPrintable(p)) << p << true;
        for (const char* p :
             {"/lib/dodevavovo/libombrel.so", "/lib/dodevavovo/libdvwindow.so",
              "/share/applications/org.dodevavovo.DodevAvovo.desktop",
              "/share/metainfo/org.dodevavovo.DodevAvovo.metainfo.xml",
              "/share/icons/hicolor/scalable/apps/dodevavovo.svg",
              "/share/icons/hicolor/48x48/apps/dodevavovo.png",
              "/share/icons/hicolor/128x128/apps/dodevavovo.png", "/share/man/man1/dodevavovo.1.gz",
              "/share/man/man1/numyx.1.gz", "/share/dodevavovo/cyphers/README",
              "/share/dodevavovo/cyphers/English Ordinal.txt",
              "/share/dodevavovo/cyphers/Reverse Satanic.txt",
              "/share/webext/dodevavovo/manifest.json", "/share/webext/dodevavovo/popup.js",
              "/share/man/man1/dodevavovo-server.1.gz",
              "/lib/systemd/system/dodevavovo-server.service",
              "/lib/systemd/user/dodevavovo-server.service"})
            QTest::newRow(p) << QString(p) << false;
    }
    void filesAreWhereTheRulesSay() {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(usr(path));
        QVERIFY2(file.isFile(), qPrintable(file.filePath()));
        // Only a row marked true makes a demand here; false leaves the mode unchecked.
        if (executable)
            QVERIFY(file.isExecutable());
    }

    // Nothing of the build tree is named: the programs find the private folder relative
    // to themselves, so the install works wherever it is unpacked.
    void runPathsNameOnlyThePrivateFolder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("runPath");
        // The loader replaces $ORIGIN with the folder of the file being loaded: from usr/bin, the
        // path leads to usr/lib/dodevavovo of the same tree.
        QTest::newRow("numyx") << "/bin/numyx"
                               << "$ORIGIN/../lib/dodevavovo";
        QTest::newRow("regsvr") << "/bin/dodevavovo-regsvr"
                                << "$ORIGIN/../lib/dodevavovo";
#ifdef DV_HAS_BROWSER
        QTest::newRow("browser") << "/bin/dodevavovo"
                                 << "$ORIGIN/../lib/dodevavovo";
#endif
        // The libraries already lie in the private folder, so their own folder is the one to
        // search.
        QTest::newRow("library") << "/lib/dodevavovo/libombrel.so"
                                 << "$ORIGIN";
        QTest::newRow("window system") << "/lib/dodevavovo/libdvwindow.so"
                                       << "$ORIGIN";
    }
    void runPathsNameOnlyThePrivateFolder() {
        QFETCH(QString, path);
        QFETCH(QString, runPath);
        const Run elf = run("readelf", {"-d", usr(path)});
        QCOMPARE(elf.code, 0);
        // Takes what stands in brackets on the RUNPATH or RPATH line, whichever tag the linker
        // wrote. The whole value is compared, so a second folder, as in "/build/lib:$ORIGIN",
        // would fail.
        const auto match = QRegularExpression(R"(\((?:RUNPATH|RPATH)\).*\[(.*)\])")
                               .match(QString::fromUtf8(elf.out));
        QVERIFY2(match.hasMatch(), elf.out.constData());
        QCOMPARE(match.captured(1), runPath);
    }

    // The installed numyx finds its library, and its words land in the user's data folder,
    // never in the installed tree: the build has no setting for it, the install's layout
    // decides, under any prefix.
    void wordsLandInTheUsersDataFolder_data() {
        QTest::addColumn<bool>("ownDataHome");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("XDG_DATA_HOME unset") << false << usr();
        QTest::newRow("XDG_DATA_HOME set") << true << usr();
        QTest::newRow("installed with --prefix /usr/local")
            << true << m_localDestdir.filePath("usr/local");
    }
    void wordsLandInTheUsersDataFolder() {
        QFETCH(bool, ownDataHome);
        QFETCH(QString, prefix);
        // A new home per row, so the archive starts empty and no earlier row's stores can satisfy
        // the checks.
        const Home home(ownDataHome);
        const QString numyx = prefix + "/bin/numyx";
        // Taken before the installed program first runs, to be compared after the commands that
        // write.
        const QStringList installed = filesUnder(prefix);
        QVERIFY(!QFileInfo::exists(home.dataFolder()));

        // The build tree's numyx supplies the expected output, so the test holds no number of its
        // own here.
        const Run built =
            run(qEnvironmentVariable("DV_BIN_DIR") + "/numyx", {"value", "Hello, World!"});
        const Run value = run(numyx, {"value", "Hello, World!"}, home.env);
        QCOMPARE(value.code, 0);
        QCOMPARE(value.out, built.out);

        const Run add = run(numyx, {"archive", "add", "gematria", "--note", "first"}, home.env);
        QVERIFY2(add.code == 0, add.err.constData());
        for (const char* store : {"Gematria.xml", "Schema.xml", "CypherDB.xml", "CypherSchema.xml"})
            QVERIFY2(QFileInfo::exists(home.dataFolder() + "/" + store), store);
        // Fields are separated by tabs: the word opens the line, and the tabs on both sides of the
        // note make sure the whole field is "first".
        const QByteArray list = run(numyx, {"archive", "list"}, home.env).out;
        QVERIFY2(list.startsWith("gematria\t") && list.contains("\tfirst\t"), list.constData());
        QCOMPARE(filesUnder(prefix), installed);

        // The shipped cyphers are found beside the installed library, wherever it lies.
        const QString help = QString::fromUtf8(run(numyx, {"--help"}, home.env).out);
        QVERIFY2(help.contains(home.dataFolder()), qPrintable(help));
        QVERIFY2(help.contains(prefix + "/share/dodevavovo/cyphers"), qPrintable(help));
        const Run shipped = run(numyx, {"cyphers", "import", "--shipped"}, home.env);
        QVERIFY2(shipped.code == 0 && shipped.out.contains("imported English Ordinal\n"),
                 shipped.err.constData());
        // With a=1 to z=26, gematria is 7+5+13+1+20+18+9+1 = 74. The right sum shows that the
        // cypher was imported with its letter values, not just its name.
        QCOMPARE(run(numyx, {"value", "--cypher", "English Ordinal", "gematria"}, home.env).out,
                 QByteArray("74\n"));
        QCOMPARE(filesUnder(prefix), installed);
    }

    void shippedCyphersImport_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("gematria");
        QTest::newRow("ordinal") << "English Ordinal" << QByteArray("74\n");
        // Six times the ordinal sum: 6 x 74 = 444.
        QTest::newRow("sumerian") << "Sumerian" << QByteArray("444\n");
    }
    void shippedCyphersImport() {
        QFETCH(QString, file);
        QFETCH(QByteArray, gematria);
        const Home home;
        // The last argument is the name the cypher gets, which --cypher then asks for.
        const Run import = run(
            numyx(), {"cyphers", "import", usr("/share/dodevavovo/cyphers/") + file + ".txt", file},
            home.env);
        QVERIFY2(import.code == 0, import.err.constData());
        QCOMPARE(run(numyx(), {"value", "--cypher", file, "gematria"}, home.env).out, gematria);
    }

    // The package holds exactly what the install rules put in place, and depends on the
    // shared libraries the programs link.
    void packageHoldsWhatIsInstalled() {
        QTemporaryDir out;
        // The environment is the default one, spelled out only to reach the timeout after it:
        // packing gets five minutes instead of two.
        const Run pack =
            run(DV_CPACK, {"--config", DV_INSTALLED_TREE "/CPackConfig.cmake", "-B", out.path()},
                QProcessEnvironment::systemEnvironment(), 300000);
        QVERIFY2(pack.code == 0, pack.err.constData());
        const QStringList debs = QDir(out.path()).entryList({"dodevavovo_*.deb"});
        // Also guards front() below, which must not be called on an empty list.
        QCOMPARE(debs.size(), 1);
        const QString deb = out.filePath(debs.front());

        QStringList packaged;
        // The listing looks like that of tar: regular files begin with '-', folders with 'd' and
        // links with 'l'. Cutting two characters after the start of " ./" leaves "/usr/bin/numyx",
        // the form filesUnder() gives for the install root.
        for (const QByteArray& line : run("dpkg-deb", {"-c", deb}).out.split('\n'))
            if (line.startsWith('-'))
                packaged << QString::fromUtf8(line.mid(line.indexOf(" ./") + 2));
        packaged.sort();
        // Everything installed, the browsers' host manifests in /etc and /usr/lib too.
        QCOMPARE(packaged, filesUnder(m_destdir.path()));

        const QByteArray depends = run("dpkg-deb", {"-f", deb, "Depends"}).out;
        for (const char* library : {"libqt6core6", "libcurl4", "libc6", "libqt6webenginecore6-bin"})
            QVERIFY2(depends.contains(library), depends.constData());
#ifdef DV_PUGIXML_BUILT_IN
        // A pugixml compiled into the programs must not be asked for as a package as well.
        QVERIFY2(!depends.contains("libpugixml"), depends.constData());
#else
        QVERIFY2(depends.contains("libpugixml1v5"), depends.constData());
#endif
    }

    // Debian's Chromium and Firefox find the extension and the host manifests where their
    // own packaged extensions are, pointing into the tree as installed (whatever prefix the
    // install was given), and the installed host answers from the installed tree.
    void browserExtensionIsInPlace_data() {
        QTest::addColumn<QString>("destdir");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("/usr") << m_destdir.path() << "/usr";
        QTest::newRow("--prefix /usr/local") << m_localDestdir.path() << "/usr/local";
    }
    void browserExtensionIsInPlace() {
        QFETCH(QString, destdir);
        QFETCH(QString, prefix);
        const QString webext = prefix + "/share/webext/dodevavovo";
        QVERIFY(QFileInfo::exists(destdir + webext + "/manifest.json"));
        // The links lie under /usr/share for both prefixes; only their target changes. The target
        // names the final place without DESTDIR, so it is compared as text, and the manifest's
        // existence is checked through destdir above.
        for (const char* link :
             {"/usr/share/chromium/extensions/dodevavovo",
              "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
              "toolbar@dodevavovo.org"})
            QCOMPARE(QFileInfo(destdir + link).symLinkTarget(), webext);
        const QString hostPath = prefix + "/bin/dodevavovo-native-host";
        QVERIFY(QFileInfo(destdir + hostPath).isExecutable());
        for (const char* manifest :
             {"/etc/chromium/native-messaging-hosts/org.dodevavovo.toolbar.json",
              "/usr/lib/mozilla/native-messaging-hosts/org.dodevavovo.toolbar.json"}) {
            // The manifest too names the host by its final path, without DESTDIR.
            QFile f(destdir + manifest);
            QVERIFY2(f.open(QIODevice::ReadOnly), manifest);
            QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value("path").toString(),
                     hostPath);
        }
        Home home;
        QProcess host;
        host.setProcessEnvironment(home.env);
        // Chromium passes the calling extension's origin as the first argument, which is imitated
        // here.
        host.start(destdir + hostPath, {"chrome-extension://x/"});
        for (const QByteArray& request : {QByteArray(R"({"id":1,"op":"value","text":"Gematria"})"),
                                          QByteArray(R"({"id":2,"op":"add","word":"Gematria"})")}) {
            // Native messaging puts a 32-bit length in the machine's byte order before each JSON
            // text. The first request has 39 bytes, so on a little-endian machine it is preceded
            // by 27 00 00 00 in hex.
            const quint32 length = quint32(request.size());
            host.write(QByteArray(reinterpret_cast<const char*>(&length), 4) + request);
        }
        // End of input tells the host that no request follows; the test then expects it to leave
        // by itself with code 0.
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitCode(), 0);
        const QByteArray replies = host.readAllStandardOutput();
        // Replies are framed with lengths too, so they are searched rather than parsed as one
        // document. 38 is the sum of the letters' ordinals reduced to one digit: 7+5+4+1+2+9+9+1.
        QVERIFY2(replies.contains("\"value\":38") && replies.contains("\"added\":true"),
                 host.readAllStandardError().constData());
        // The word is in the user's archive, where the installed browser's pages read it.
        QFile archive(home.dataFolder() + "/Gematria.xml");
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QVERIFY(archive.readAll().contains("Word=\"Gematria\""));
    }

#ifdef DV_HAS_BROWSER
    // On its first start the installed browser registers its own library for the user and
    // makes the toolbar from it.
    void browserRegistersItsToolbarOnFirstStart() {
        Home home;
        // Chromium refuses to start as root with its sandbox on, as happens in containers.
        if (geteuid() == 0)
            home.env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        // /proc/<pid>/maps shows resolved paths, so links on the way to the temporary folder must
        // be resolved here as well.
        const QString library = QFileInfo(usr("/lib/dodevavovo/libombrel.so")).canonicalFilePath();
        // Declared after home and so destroyed before it: if a check fails early, the process is
        // killed before its folder is deleted.
        QProcess browser;
        browser.setProcessEnvironment(home.env);
        browser.start(usr("/bin/dodevavovo"), {"about:blank"});
        QVERIFY(browser.waitForStarted());
        // Reads whatever files lie under the config folder, so the test depends on no file name.
        // Called again at each poll, it gives an empty text until something is written.
        const auto registry = [&] {
            QByteArray all;
            for (const QString& f : filesUnder(home.dir.filePath("config")))
                if (QFile file(home.dir.filePath("config") + f); file.open(QIODevice::ReadOnly))
                    all += file.readAll();
            return all;
        };
        // True once the browser process itself has the installed library mapped into its memory.
        const auto mapped = [&] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(browser.processId()));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library.toUtf8());
        };
        QTRY_VERIFY_WITH_TIMEOUT(registry().contains(library.toUtf8()), 60000);
        // The band was made: the toolbar opened its stores in the user's data folder.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.dataFolder() + "/Gematria.xml"), 60000);
        QVERIFY(mapped());
        // The toolbar's making must not have brought the browser down.
        QCOMPARE(browser.state(), QProcess::Running);
        browser.terminate();
        // Wait for the end before listing the folder, so that the browser no longer adds to it.
        QVERIFY(browser.waitForFinished(30000));
        // The engine's profile keeps to a folder of its own beside the stores (the engine's
        // unused default profile names one of its own).
        const QStringList beside =
            QDir(home.dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& name : beside)
            QVERIFY2(name == "browser" || name == "QtWebEngine" || name.contains(".xml"),
                     qPrintable(name));
    }
#endif
};

// The test itself needs no GUI application object; the browser runs as a child with its own
// platform setting.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
