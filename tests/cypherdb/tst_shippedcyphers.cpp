#include "core/CypherText.h"
#include "core/CypherType.h"
#include "cypherdb/CypherDatabase.h"
#include "platform/ui/HeadlessUi.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace dv;

namespace {

QString shippedFolder() {
    return qEnvironmentVariable("DV_SOURCE_DIR") + QStringLiteral("/data/cyphers");
}

} // namespace

// The ready-made cyphers: each imports cleanly and gives the values researchers know.
class TestShippedCyphers : public QObject {
    Q_OBJECT
private slots:
    void everyFileHoldsTheAlphabetOnce_data() {
        QTest::addColumn<QString>("file");
        const QStringList files =
            QDir(shippedFolder()).entryList({QStringLiteral("*.txt")}, QDir::Files);
        QCOMPARE(files.size(), 8);
        for (const QString& f : files)
            QTest::newRow(qPrintable(f)) << f;
    }
    void everyFileHoldsTheAlphabetOnce() {
        QFETCH(QString, file);
        QFile in(QDir(shippedFolder()).filePath(file));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QVERIFY(bytes.endsWith("\r\n"));
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        QCOMPARE(lines.size(), 26);
        QSet<char> letters;
        for (const QByteArray& line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            const QByteArray letter = line.left(line.indexOf(','));
            QCOMPARE(letter.size(), 1);
            QVERIFY(letter[0] >= 'A' && letter[0] <= 'Z');
            letters.insert(letter[0]);
        }
        QCOMPARE(letters.size(), 26);
    }

    void knownWordsGiveKnownValues_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("value");
        QTest::newRow("ordinal") << "English Ordinal"
                                 << "gematria" << 74;
        QTest::newRow("full reduction") << "Full Reduction"
                                        << "gematria" << 38;
        QTest::newRow("reverse ordinal") << "Reverse Ordinal"
                                         << "gematria" << 142;
        QTest::newRow("reverse reduction") << "Reverse Full Reduction"
                                           << "gematria" << 52;
        QTest::newRow("sumerian") << "Sumerian"
                                  << "gematria" << 444;
        QTest::newRow("reverse sumerian") << "Reverse Sumerian"
                                          << "gematria" << 852;
        QTest::newRow("satanic") << "Satanic"
                                 << "gematria" << 354;
        QTest::newRow("reverse satanic") << "Reverse Satanic"
                                         << "gematria" << 422;
        QTest::newRow("both cases") << "English Ordinal"
                                    << "Zz Aa" << 54;
        QTest::newRow("reduction of S") << "Full Reduction"
                                        << "S" << 1;
        QTest::newRow("reverse reduction of I") << "Reverse Full Reduction"
                                                << "i" << 9;
    }
    // Imported through the cypher database as the cypher page does, then used by name.
    void knownWordsGiveKnownValues() {
        QFETCH(QString, file);
        QFETCH(QString, word);
        QFETCH(int, value);
        QTemporaryDir dir;
        ui::ScopedHeadlessUi ui;
        auto db = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        QCOMPARE(db->OpenCypherDatabase(dir.path()), com::S_OK);
        QCOMPARE(db->AddCypher(QDir(shippedFolder()).filePath(file + ".txt"), file), com::S_OK);
        QVERIFY(ui->messages.empty());

        com::Variant cyphers;
        QCOMPARE(db->GetCyphers(&cyphers), com::S_OK);
        QCOMPARE(cyphers.toDispatchArray().size(), size_t(1));
        const auto cypher = cyphers.toDispatchArray().front().as<ICypherType>();
        QVERIFY(cypher);
        std::int32_t got = 0;
        QCOMPARE(cypher->GetCypherEquivalent(word, &got), com::S_OK);
        QCOMPARE(got, value);
    }
};

QTEST_GUILESS_MAIN(TestShippedCyphers)
#include "tst_shippedcyphers.moc"
