/*
 * Checks how preferences are stored and read back, and how the stored upload setting becomes the
 * in-process flag. Tests that touch storage go through productPreferences(), usually after
 * creating a SettingsHome, and some look beneath it at the registry layer to see what was really
 * written. A slot ending in _data supplies rows to the slot of the same name, which Qt Test then
 * runs once per row.
 */
#include "platform/registry/Registry.h"
#include "prefs/UploadMode.h"
#include "support/UploadFixture.h"

using namespace dv;

class TestPreferences : public QObject {
    Q_OBJECT
private slots:
    void keyPath() {
        PreferenceStore bare;
        QCOMPARE(bare.keyPath(), QStringLiteral("Software\\"));
        // The path starts as "Software\" with its separator in place, so appending adds the text
        // as given and puts no second backslash between the parts.
        bare.AppendKey("NUMYX\\DODEVAVOVO");
        QCOMPARE(bare.keyPath(), QStringLiteral("Software\\NUMYX\\DODEVAVOVO"));
        QCOMPARE(defaultServer(), QStringLiteral("http://localhost/"));
    }

    void defaultsAreNeverWritten() {
        SettingsHome home;
        const PreferenceStore prefs = productPreferences();
        QCOMPARE(prefs.ReadString(kPreferencesSection, kServerValue, defaultServer()),
                 QStringLiteral("http://localhost/"));
        QCOMPARE(prefs.ReadString(kPreferencesSection, kPageValue, kDefaultPage),
                 QStringLiteral("gematria/upload.asp"));
        // Reading with a default must leave no trace: had either read stored its default, the root
        // file would now exist.
        QVERIFY(!QFile::exists(reg::rootFile(reg::Root::CurrentUser)));
    }

    void writtenValuesPersist_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("server") << "http://example.org/dir";
        QTest::newRow("blanks kept") << "  spaced  ";
        // A stored empty text must come back as "", not as the fallback "default", so empty and
        // absent stay distinct.
        QTest::newRow("empty") << "";
        QTest::newRow("non-ASCII") << QString::fromUtf8("http://bücher.example/");
    }
    void writtenValuesPersist() {
        QFETCH(QString, text);
        SettingsHome home;
        QVERIFY(productPreferences().WriteString(kPreferencesSection, kServerValue, text));
        // A store built afresh (as another process would) reads the same text, untrimmed.
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kServerValue, "default"),
                 text);
        reg::Key key;
        QCOMPARE(reg::Key::open(reg::Root::CurrentUser, "Software\\NUMYX\\DODEVAVOVO\\Preferences",
                                reg::Access::Read, &key),
                 reg::ERROR_SUCCESS);
        reg::Value v;
        key.queryValue("Server", &v);
        QCOMPARE(v.type, reg::Type::String);
    }

    void noSectionReadsTheKeyItself() {
        SettingsHome home;
        const PreferenceStore prefs = productPreferences();
        QVERIFY(prefs.WriteString(QString(), "Top", "t"));
        QCOMPARE(prefs.ReadString(QString(), "Top", "d"), QStringLiteral("t"));
        // The value written without a section sits on the product key itself, so looking inside
        // the section misses it and yields the default.
        QCOMPARE(prefs.ReadString(kPreferencesSection, "Top", "d"), QStringLiteral("d"));
    }

    void wrongTypeReadsDefault() {
        SettingsHome home;
        reg::Key key;
        reg::Key::create(reg::Root::CurrentUser, "Software\\NUMYX\\DODEVAVOVO\\Preferences", &key);
        // A number stored where text is expected counts as absent: the read gives the default
        // page, not "5".
        key.setValue("Page", reg::Value::dword(5));
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kPageValue, kDefaultPage),
                 kDefaultPage);
    }

    void writeFailsWhenTheFolderCannotBeMade() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A plain file stands where the configuration folder should be, so no folder can be
        // created beneath it. The write must report failure and the read must still fall back.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("file")));
        QVERIFY(!productPreferences().WriteString(kPreferencesSection, kServerValue, "x"));
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kServerValue, "d"),
                 QStringLiteral("d"));
    }

    void uploadModeAtStartUp_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("lower case") << "true" << false;
        QTest::newRow("padded") << "True " << false;
        QTest::newRow("False") << "False" << false;
        // The null string makes the test skip the write, so this row runs with no stored value at
        // all.
        QTest::newRow("unset") << QString() << false;
    }
    void uploadModeAtStartUp() {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        SettingsHome home;
        if (!stored.isNull())
            home.set(kUploadImmediateValue, stored);
        // Starting from the opposite of the expected result proves that loading sets the flag in
        // both directions, even when nothing is stored.
        setUploadImmediately(!on);
        loadUploadMode();
        QCOMPARE(uploadImmediately(), on);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
