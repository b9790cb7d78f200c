/*
 * Builds a small source tree in a temporary folder, runs the layering script on it with python3,
 * and checks the exit code and what the script writes to standard error. Each data row supplies
 * one include line for src/core and one extra piece of its link command. The rest of the tree
 * stays the same and keeps to the layering, so a complaint comes from what the row put in. The
 * tree is written anew for each row, so rows do not affect one another.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes text to root/path, making its folders.
void write(const QString& root, const QString& path, const QString& text) {
    // The folders must exist first, since QFile::open creates a file but not the folders above it.
    QVERIFY(QDir(root).mkpath(QFileInfo(path).path()));
    QFile file(root + QLatin1Char('/') + path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

} // namespace

// The layering check against a small tree of its own: the platform, core and the toolbar,
// each a target, and the server apart. core/Core.cpp and core's link line are what each
// case changes.
class TestCheckIncludes : public QObject {
    Q_OBJECT

private slots:
    void pointsOneWay_data() {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("coreLinks");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Shared by the quoted and the angle bracket row, as the form of the include must not
        // change the finding. The line is 1 because the include is the first thing written to
        // Core.cpp.
        const QString up = QStringLiteral(
            "src/core/Core.cpp:1: src/core includes toolbar/Bar.h of src/toolbar, a layer above "
            "it");
        QTest::newRow("include below") << "#include \"platform/component/Low.h\""
                                       << "" << 0 << "";
        QTest::newRow("own folder") << "#include \"Core.h\""
                                    << "" << 0 << "";
        QTest::newRow("system header") << "#include <vector>"
                                       << "" << 0 << "";
        QTest::newRow("quoted up") << "#include \"toolbar/Bar.h\""
                                   << "" << 1 << up;
        QTest::newRow("angle brackets up") << "#include <toolbar/Bar.h>"
                                           << "" << 1 << up;
        // The message keeps the path as the include spells it, while the layer is that of the file
        // it leads to, src/toolbar.
        QTest::newRow("relative up")
            << "#include \"../toolbar/Bar.h\""
            << "" << 1 << "src/core includes ../toolbar/Bar.h of src/toolbar";
        // src/core has no Store.h, so this name fits only server/core/Store.h; sharing the folder
        // name core must not make it pass as one of core's own headers.
        QTest::newRow("into the server")
            << "#include \"core/Store.h\""
            << "" << 1 << "src/core includes core/Store.h of server, and the server shares no code";
        QTest::newRow("link up") << ""
                                 << "dv_toolbar" << 1
                                 << "src/core/CMakeLists.txt:2: dv_core of src/core links "
                                    "dv_toolbar of src/toolbar, a layer above it";
        QTest::newRow("link up on its own line")
            << ""
            << "PRIVATE\n    dv_toolbar" << 1 << "dv_core of src/core links dv_toolbar";
        QTest::newRow("link up in a comment") << ""
                                              << "# dv_toolbar" << 0 << "";
        QTest::newRow("link into the server")
            << ""
            << "dv_server_core" << 1
            << "dv_core of src/core links dv_server_core of server, and the server shares no code";
    }
    void pointsOneWay() {
        QFETCH(QString, include);
        QFETCH(QString, coreLinks);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("no python3");
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QString root = tree.path();
        write(root, "src/platform/component/CMakeLists.txt",
              "add_library(dv_component STATIC Low.h)\n");
        write(root, "src/platform/component/Low.h", "#pragma once\n");
        write(root, "src/core/CMakeLists.txt",
              "add_library(dv_core STATIC Core.cpp Core.h)\ntarget_link_libraries(dv_core "
              "PUBLIC dv_component\n    " +
                  coreLinks + ")\n");
        write(root, "src/core/Core.h", "#pragma once\n");
        write(root, "src/core/Core.cpp", include + '\n');
        write(root, "src/toolbar/CMakeLists.txt",
              "add_library(dv_toolbar STATIC Bar.h)\ntarget_link_libraries(dv_toolbar PUBLIC "
              "dv_core dv_component)\n");
        write(root, "src/toolbar/Bar.h", "#pragma once\n#include \"core/Core.h\"\n");
        write(root, "server/CMakeLists.txt", "add_library(dv_server_core STATIC core/Store.h)\n");
        write(root, "server/core/Store.h", "#pragma once\n");

        QProcess check;
        check.start(python, {QStringLiteral(DV_CHECK_INCLUDES), QStringLiteral("--root"), root});
        QVERIFY(check.waitForFinished(30000));
        const QString said = QString::fromUtf8(check.readAllStandardError());
        QCOMPARE(check.exitCode(), exitCode);
        // An accepted tree must leave standard error empty. For a refused one the text counts too,
        // because Python also exits with 1 after an uncaught exception.
        if (exitCode == 0)
            QCOMPARE(said, QString());
        else
            QVERIFY2(said.contains(message), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestCheckIncludes)
#include "tst_checkincludes.moc"
