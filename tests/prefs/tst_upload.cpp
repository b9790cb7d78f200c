#include "../common/FileSizeLimit.h"
#include "UploadFixture.h"
#include "prefs/BulkUpload.h"
#include "prefs/InternetSession.h"
#include "prefs/UploadMode.h"

#include <QFileInfo>

using namespace dv;

namespace {

// An archive, settings pointing at a recording server, and that server.
struct Upload {
    SettingsHome home;
    ArchiveFixture archive;
    std::unique_ptr<RecordingServer> server;

    explicit Upload(const QString& mode = "ok") {
        server = std::make_unique<RecordingServer>(mode, archive.path("requests.log"));
        home.set(kServerValue, server->url());
        archive.open();
    }
    QStringList sentFlags() {
        QStringList out;
        for (const auto& r : archive.query("Object"))
            out << QString::number(r.sent);
        return out;
    }
};

QString line(const QByteArray& query) {
    return "GET /gematria/upload.asp?" + query + " HTTP/1.1";
}

} // namespace

class TestUpload : public QObject {
    Q_OBJECT
private slots:
    void encoding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("unreserved kept") << "AZaz09-._~" << QByteArray("AZaz09-._~");
        QTest::newRow("blank and ampersand") << "a b&c" << QByteArray("a%20b%26c");
        QTest::newRow("separators") << "=?#/+%" << QByteArray("%3D%3F%23%2F%2B%25");
        QTest::newRow("non-ASCII as UTF-8")
            << QString::fromUtf8("äש") << QByteArray("%C3%A4%D7%A9");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void encoding() {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(encodeQueryComponent(text), encoded);
    }

    void queryStrings() {
        QCOMPARE(uploadQuery(UploadVariant::Toolbar, "a b&c", -5, "My Cypher", ""),
                 QByteArray("word=a%20b%26c&value=-5&cypher=My%20Cypher&note="));
        QCOMPARE(uploadQuery(UploadVariant::MaintenancePage, "a b&c", -5, "GoN", "n"),
                 QByteArray("a%20b%26c=-5"));
    }

    void sendsPendingRecordsInOrder() {
        Upload u;
        QVERIFY(u.archive.add("Hello", 18, "GoN", "first note"));
        QVERIFY(u.archive.add("done", 1));
        QVERIFY(u.archive.add(QString::fromUtf8("a b&cä"), -5, "My Cypher", ""));
        IXObject* raw = nullptr;
        u.archive.db->GetNode("Object[@Word = 'done']", &raw);
        auto done = com::ComPtr<IXObject>::adopt(raw);
        done->put_Sent(com::VARIANT_TRUE);
        u.archive.db->UpdateNode("Object[@Word = 'done']", done.get());

        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(run.pending, 2);
        QCOMPARE(run.delivered, 2);
        QVERIFY(!run.stopped);
        QCOMPARE(u.server->lines(),
                 (QStringList{line("word=Hello&value=18&cypher=GoN&note=first%20note"),
                              line("word=a%20b%26c%C3%A4&value=-5&cypher=My%20Cypher&note=")}));
        QCOMPARE(u.sentFlags(), (QStringList{"-1", "-1", "-1"}));
        // Saved, not only in memory.
        u.archive.open();
        QCOMPARE(u.sentFlags(), (QStringList{"-1", "-1", "-1"}));
        QCOMPARE(u.archive.ui->waitCursorShown, 1);
        QCOMPARE(u.archive.ui->waitDepth, 0);
    }

    void requestHeaders() {
        Upload u;
        QVERIFY(u.archive.add("w"));
        bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        const auto requests = u.server->requests();
        QCOMPARE(requests.size(), size_t(1));
        const QJsonObject headers = requests[0].value("headers").toObject();
        QCOMPARE(headers.value("User-Agent").toString(),
                 QStringLiteral("Microsoft Internet Explorer"));
        QCOMPARE(headers.value("Cache-Control").toString(), QStringLiteral("no-cache"));
        QCOMPARE(headers.value("Pragma").toString(), QStringLiteral("no-cache"));
    }

    void maintenanceVariant() {
        Upload u;
        QVERIFY(u.archive.add("a b&c", -5, "Heb", "ignored"));
        const UploadRun run =
            bulkUpload(*u.archive.db, UploadVariant::MaintenancePage, &ui::services());
        QCOMPARE(run.delivered, 1);
        QCOMPARE(u.server->lines(), QStringList{line("a%20b%26c=-5")});
        QCOMPARE(u.archive.ui->waitCursorShown, 0);
    }

    void sameWordTwoCyphers() {
        Upload u;
        QVERIFY(u.archive.add("twin", 1, "GoN", "n1"));
        QVERIFY(u.archive.add("twin", 2, "Heb", "n2"));
        bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(u.server->lines(), (QStringList{line("word=twin&value=1&cypher=GoN&note=n1"),
                                                 line("word=twin&value=2&cypher=Heb&note=n2")}));
        const auto records = u.archive.query("Object");
        QCOMPARE(records[0], (Record{"n1", "twin", com::VARIANT_TRUE, 1, "GoN"}));
        QCOMPARE(records[1], (Record{"n2", "twin", com::VARIANT_TRUE, 2, "Heb"}));
    }

    void nothingPending() {
        Upload u;
        const QByteArray before = ArchiveFixture::read(u.archive.archive());
        const QDateTime modified = QFileInfo(u.archive.archive()).lastModified();
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(run.pending, 0);
        QVERIFY(u.server->lines().isEmpty());
        QCOMPARE(ArchiveFixture::read(u.archive.archive()), before);
        QCOMPARE(QFileInfo(u.archive.archive()).lastModified(), modified);
        QCOMPARE(u.archive.ui->waitCursorShown, 0);
    }

    // Any HTTP answer counts as delivered.
    void answersThatCount_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("requests");
        QTest::newRow("500") << "error" << 1;
        QTest::newRow("redirect followed") << "redirect" << 2;
        QTest::newRow("redirect without a target") << "nowhere" << 1;
    }
    void answersThatCount() {
        QFETCH(QString, mode);
        QFETCH(int, requests);
        Upload u(mode);
        QVERIFY(u.archive.add("w"));
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(run.delivered, 1);
        QCOMPARE(u.server->lines().size(), requests);
        if (requests == 2)
            QCOMPARE(
                u.server->lines()[1],
                QStringLiteral(
                    "GET /final/gematria/upload.asp?word=w&value=1&cypher=GoN&note= HTTP/1.1"));
        QCOMPARE(u.sentFlags(), QStringList{"-1"});
    }

    // A word whose request never reached a server stays pending, and so do the words
    // after it, for the next run.
    void unreachableServerKeepsWordsPending_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        QTest::newRow("silent server") << QString();
        QTest::newRow("not a URL") << QStringLiteral("no scheme here ");
        QTest::newRow("other protocol") << QStringLiteral("file:///etc/");
        QTest::newRow("closed inside the headers") << QStringLiteral("cut");
    }
    void unreachableServerKeepsWordsPending() {
        QFETCH(QString, server);
        Upload u;
        std::unique_ptr<RecordingServer> faulty;
        if (server.isEmpty() || server == QLatin1String("cut")) {
            const QString mode = server.isEmpty() ? QStringLiteral("silent") : server;
            faulty = std::make_unique<RecordingServer>(mode, u.archive.path("faulty.log"));
            server = faulty->url();
            u.home.set("ConnectTimeout", "300");
            u.home.set("RequestTimeout", "500");
        }
        u.home.set(kServerValue, server);
        QVERIFY(u.archive.add("one"));
        QVERIFY(u.archive.add("two"));
        const QByteArray before = ArchiveFixture::read(u.archive.archive());
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QVERIFY(run.stopped);
        QCOMPARE(run.delivered, 0);
        QVERIFY(!run.error.isEmpty());
        QVERIFY2(!run.error.contains("No error"), qPrintable(run.error));
        QVERIFY(!run.saveFailed);
        QCOMPARE(run.pending, 2);
        QCOMPARE(u.sentFlags(), (QStringList{"0", "0"}));
        QCOMPARE(ArchiveFixture::read(u.archive.archive()), before);
        QCOMPARE(u.archive.ui->waitDepth, 0);

        // Once the server is back, the next run delivers both.
        u.home.set(kServerValue, u.server->url());
        const UploadRun again = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(again.delivered, 2);
        QCOMPARE(u.sentFlags(), (QStringList{"-1", "-1"}));
    }

    // Each record is marked in place, whatever its attributes: records that lack one, and
    // words that differ only by an invisible character or by a cypher, are each sent once.
    void marksTheRecordItSent() {
        Upload u;
        ArchiveFixture::write(u.archive.archive(),
                              "<root>"
                              "<Object NumericEquivalent=\"1\" Sent=\"0\" Word=\"a\" Note=\"x\"/>"
                              "<Object Cypher=\"GoN\" NumericEquivalent=\"2\" Sent=\"0\"/>"
                              "<Object Cypher=\"GoN\" NumericEquivalent=\"3\" Sent=\"-1\" "
                              "Word=\"ab\" Note=\"kept\"/>"
                              "<Object Cypher=\"GoN\" NumericEquivalent=\"4\" Sent=\"0\" "
                              "Word=\"a\u200Bb\" Note=\"new\"/>"
                              "<Object Cypher=\"GoN\" NumericEquivalent=\"5\" Sent=\"0\" "
                              "Word=\"ab\" Note=\"pending\"/>"
                              "</root>");
        QCOMPARE(u.archive.open(), com::S_OK);
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(run.pending, 4);
        QCOMPARE(run.delivered, 4);
        QCOMPARE(u.server->lines().size(), 4);
        QCOMPARE(u.sentFlags(), (QStringList{"-1", "-1", "-1", "-1", "-1"}));
        QStringList kept;
        for (const Record& r : u.archive.query("Object"))
            kept << QStringLiteral("%1|%2|%3|%4").arg(r.word, r.cypher).arg(r.numeric).arg(r.note);
        QCOMPARE(kept, (QStringList{"a||1|x", "|GoN|2|", "ab|GoN|3|kept",
                                    QStringLiteral("a\u200Bb|GoN|4|new"), "ab|GoN|5|pending"}));
        QCOMPARE(bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services()).pending, 0);
        QCOMPARE(u.server->lines().size(), 4);
    }

    // A mark that cannot be saved ends the run: no word is sent whose mark would be lost.
    void fullDiskStopsTheRun() {
        Upload u;
        QVERIFY(u.archive.add("one"));
        QVERIFY(u.archive.add("two"));
        QVERIFY(u.archive.add("three"));
        const QByteArray before = ArchiveFixture::read(u.archive.archive());
        UploadRun run;
        {
            const FileSizeLimit full(rlim_t(before.size()));
            run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        }
        QVERIFY(run.stopped);
        QVERIFY(run.saveFailed);
        QCOMPARE(run.pending, 3);
        QCOMPARE(run.delivered, 0);
        QVERIFY(!run.error.isEmpty());
        QCOMPARE(u.server->lines().size(), 1);
        QCOMPARE(ArchiveFixture::read(u.archive.archive()), before);
    }

    void addressIsServerThenPage() {
        Upload u;
        u.home.set(kServerValue, u.server->url().chopped(1)); // no final "/"
        u.home.set(kPageValue, "/custom/page.php");
        QVERIFY(u.archive.add("w"));
        bulkUpload(*u.archive.db, UploadVariant::MaintenancePage, &ui::services());
        QCOMPARE(u.server->lines(), QStringList{"GET /custom/page.php?w=1 HTTP/1.1"});
    }

    void uploadModeMessage() {
        Upload u;
        QVERIFY(u.archive.add("pending"));
        handleUploadModeMessage(false, u.archive.db.get());
        QVERIFY(!uploadImmediately());
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kUploadImmediateValue, "?"),
                 QStringLiteral("False"));
        QVERIFY(u.server->lines().isEmpty());
        handleUploadModeMessage(true, u.archive.db.get());
        QVERIFY(uploadImmediately());
        QCOMPARE(productPreferences().ReadString(kPreferencesSection, kUploadImmediateValue, "?"),
                 QStringLiteral("True"));
        QCOMPARE(u.server->lines().size(), 1);
        QCOMPARE(u.sentFlags(), QStringList{"-1"});
    }

    // A client beside the library stores the mode and uploads, but keeps no flag and shows
    // no wait cursor of its own.
    void storeUploadModeKeepsNoState() {
        Upload u;
        setUploadImmediately(false);
        QVERIFY(u.archive.add("pending"));
        const int shown = u.archive.ui->waitCursorShown;
        const UploadRun run = storeUploadMode(true, u.archive.db.get(), nullptr);
        QCOMPARE(run.delivered, 1);
        QVERIFY(!uploadImmediately());
        QVERIFY(uploadImmediateSetting());
        QCOMPARE(u.archive.ui->waitCursorShown, shown);
        QCOMPARE(storeUploadMode(false, u.archive.db.get(), nullptr).pending, 0);
        QVERIFY(!uploadImmediateSetting());
    }
};

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
