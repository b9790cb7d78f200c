// Where the stores and the shipped cyphers are, decided from where the library lies.
#include "platform/module/Locations.h"

#include <QTemporaryDir>
#include <QTest>

// A library folder ending in lib/dodevavovo counts as installed: its cyphers lie under the
// matching share folder and its stores under the user's data folder. Elsewhere the stores stay
// beside the library and the cyphers come from the source tree.
class TestLocations : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    // Set before any test runs, so the stores folder falls in a temporary directory and not in the
    // user's own data.
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }

    void fromWhereTheLibraryLies_data() {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("cyphers");
        // The expected path depends on DV_SOURCE_DIR, which must be set when the test runs.
        const QString source = qEnvironmentVariable("DV_SOURCE_DIR") + "/data/cyphers";
        QTest::newRow("/usr") << "/usr/lib/dodevavovo" << true << "/usr/share/dodevavovo/cyphers";
        QTest::newRow("a DESTDIR, /usr/local, trailing slash")
            << "/tmp/d/usr/local/lib/dodevavovo/" << true
            << "/tmp/d/usr/local/share/dodevavovo/cyphers";
        QTest::newRow("a build tree") << "/home/u/src/build/test/bin" << false << source;
        // The last folder name must match in full, not just begin alike.
        QTest::newRow("a folder only named like it")
            << "/home/u/lib/dodevavovo-old" << false << source;
        QTest::newRow("no lib above it") << "/opt/dodevavovo" << false << source;
    }
    void fromWhereTheLibraryLies() {
        QFETCH(QString, library);
        QFETCH(bool, installed);
        QFETCH(QString, cyphers);
        QCOMPARE(dv::isInstalledLibraryFolder(library), installed);
        QCOMPARE(dv::storesFolder(library), installed ? m_data.path() + "/dodevavovo" : library);
        QCOMPARE(dv::shippedCyphersFolder(library), cyphers);
    }

    void storesFolderIsMade() {
        const QString folder = dv::makeStoresFolder("/usr/lib/dodevavovo");
        QCOMPARE(folder, m_data.path() + "/dodevavovo");
        QVERIFY(QFileInfo(folder).isDir());
    }
};

QTEST_GUILESS_MAIN(TestLocations)
#include "tst_locations.moc"
