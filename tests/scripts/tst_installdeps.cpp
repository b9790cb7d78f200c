#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes an executable script at path.
bool writeScript(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text);
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// install-deps on a machine whose packages are all there, with apt-get and dpkg-query
// standing in on PATH: the fetch of pugixml's source failing (offline) leaves the build to
// the packaged library and stops nothing that runs the script first.
class TestInstallDeps : public QObject {
    Q_OBJECT

private slots:
    void failedFetchFallsBack_data() {
        QTest::addColumn<QByteArray>("aptGet");
        QTest::addColumn<bool>("fetchedBefore");
        const QByteArray sourceFails =
            "[ \"$(echo \"$@\" | grep -c ' source ')\" = 0 ] && exit 0\nexit 100\n";
        QTest::newRow("lists unreachable") << QByteArray("exit 100\n") << false;
        QTest::newRow("source unreachable") << sourceFails << false;
        // The installed version changed since: the older source still builds.
        QTest::newRow("an older source fetched") << sourceFails << true;
    }
    void failedFetchFallsBack() {
        QFETCH(QByteArray, aptGet);
        QFETCH(bool, fetchedBefore);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QString root = tree.path();
        QVERIFY(QDir(root).mkpath("scripts"));
        QVERIFY(QDir(root).mkpath("bin"));
        QVERIFY(QFile::copy(DV_INSTALL_DEPS, root + "/scripts/install-deps"));
        QVERIFY(writeScript(root + "/bin/dpkg-query",
                            "#!/bin/sh\ncase \"$*\" in *Status*) echo installed ;;"
                            " *) echo 1.13-0.2 ;; esac\n"));
        QVERIFY(writeScript(root + "/bin/apt-get", "#!/bin/sh\n" + aptGet));
        const QString source = root + "/.deps/pugixml/src/pugixml.cpp";
        if (fetchedBefore) {
            QVERIFY(QDir(root).mkpath(".deps/pugixml/src"));
            QVERIFY(writeScript(source, "// 1.12\n"));
            QVERIFY(writeScript(root + "/.deps/pugixml/VERSION", "1.12-1\n"));
        }
        QProcess script;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", root + "/bin:" + env.value("PATH"));
        script.setProcessEnvironment(env);
        script.start("bash", {root + "/scripts/install-deps"});
        QVERIFY(script.waitForFinished(60000));
        const QByteArray err = script.readAllStandardError();
        QCOMPARE(script.exitCode(), 0);
        QVERIFY2(err.contains("could not fetch the source of pugixml"), err.constData());
        // Nothing half fetched for the build to find.
        QVERIFY(!QFileInfo::exists(root + "/.deps/apt"));
        QCOMPARE(QFileInfo::exists(source), fetchedBefore);
    }
};

QTEST_GUILESS_MAIN(TestInstallDeps)
#include "tst_installdeps.moc"
