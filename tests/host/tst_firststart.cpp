/*
 * Runs host::registerToolbarOnFirstStart once per table row and checks the result it returns
 * together with the bands listed afterwards. A row may first register a band under kOtherBand with
 * some library path, and the call is then given the library to install. The rule checked is that a
 * band counts only while its library file exists. Where the first call succeeds, a second one must
 * answer AlreadyRegistered.
 */
#include "BandFixture.h"
#include "bands/BandRegistry.h"
#include "bands/FirstStart.h"

#include <QFileInfo>

Q_DECLARE_METATYPE(host::FirstStart)

namespace {

const com::Guid kOtherBand = *com::Guid::parse(u"{0B0B0B0B-1111-2222-3333-444455556666}");

// canonicalFilePath gives an empty string for a file that does not exist, so DV_BIN_DIR must name
// the folder that holds libombrel.so.
QString ombrel() {
    return QFileInfo(qEnvironmentVariable("DV_BIN_DIR") + "/libombrel.so").canonicalFilePath();
}

} // namespace

class TestFirstStart : public QObject {
    Q_OBJECT
private slots:
    void registersOnlyWhenNoBandOfAnExistingLibraryIsNamed_data() {
        QTest::addColumn<QString>("registered");
        QTest::addColumn<QString>("library");
        QTest::addColumn<host::FirstStart>("outcome");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("namedAfter");
        const QString gone = "/nonexistent/lib/dodevavovo/libombrel.so";
        QTest::newRow("no band yet")
            << QString() << ombrel() << host::FirstStart::Registered << false << ombrel();
        // The registration is there but its file is not, so it counts as no band and the new
        // library is registered.
        QTest::newRow("the named library is gone")
            << gone << ombrel() << host::FirstStart::Registered << false << ombrel();
        QTest::newRow("a developer's library exists")
            << testBandPath() << ombrel() << host::FirstStart::AlreadyRegistered << false
            << testBandPath();
        // With failure set, the outcome column is not compared. The empty namedAfter demands that
        // no band with an existing library is left behind.
        QTest::newRow("the installed library cannot be loaded")
            << QString() << gone << host::FirstStart::Registered << true << QString();
    }
    void registersOnlyWhenNoBandOfAnExistingLibraryIsNamed() {
        QFETCH(QString, registered);
        QFETCH(QString, library);
        QFETCH(host::FirstStart, outcome);
        QFETCH(bool, failure);
        QFETCH(QString, namedAfter);
        BandRegistryHome home;
        if (!registered.isEmpty())
            BandRegistryHome::registerBand(kOtherBand, "Other", registered);

        const auto result = host::registerToolbarOnFirstStart(library);
        QCOMPARE(result.hasValue(), !failure);
        if (result)
            QCOMPARE(*result, outcome);
        else
            QVERIFY(!result.error().text.isEmpty());

        // Bands whose file is missing are skipped, so a stale registration left in the list does
        // not disturb the comparison.
        QStringList libraries;
        for (const host::RegisteredBand& band : host::registeredBands())
            if (QFileInfo::exists(band.library))
                libraries << QFileInfo(band.library).canonicalFilePath();
        QCOMPARE(libraries, namedAfter.isEmpty()
                                ? QStringList()
                                : QStringList{QFileInfo(namedAfter).canonicalFilePath()});
        // A second start changes nothing once an existing library is named.
        if (!failure)
            QCOMPARE(
                host::registerToolbarOnFirstStart(library).valueOr(host::FirstStart::Registered),
                host::FirstStart::AlreadyRegistered);
    }
};

QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_firststart.moc"
