/*
 * Runs bulk uploads against a local recording server and compares three views of the result: the
 * requests that arrived, the returned UploadRun, and the Sent marks in the archive. A test
 * typically builds an Upload, adds records, calls bulkUpload and then reopens the archive to see
 * what reached the file. The server's answers are scripted by a mode string, which drives
 * refusals, stops, redirects, timeouts and pauses. Later tests add a second writer, a background
 * thread, a file size limit and the functions that switch the upload mode.
 */
#include "platform/xml/XmlStore.h"
#include "prefs/BackgroundUpload.h"
#include "prefs/BulkUpload.h"
#include "prefs/InternetSession.h"
#include "prefs/UploadMode.h"
#include "support/FileSizeLimit.h"
#include "support/UploadFixture.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <thread>

using namespace dv;

namespace {

// An archive, settings pointing at a recording server, and that server.
struct Upload {
    // Declaration order matters: the server logs into the archive's folder, so it is created after
    // the archive and, as members are destroyed in reverse, goes away before it.
    SettingsHome home;
    ArchiveFixture archive;
    std::unique_ptr<RecordingServer> server;

    // The mode is a comma-separated list of answers, one per request, with the last one repeating.
    // "200,400,200" accepts, refuses and accepts, while "414" alone refuses three words in a row.
    explicit Upload(const QString& mode = "ok") {
        server = std::make_unique<RecordingServer>(mode, archive.path("requests.log"));
        home.set(kServerValue, server->url());
        archive.open();
    }
    // Lists the marks in record order as seen through the currently open store. To learn what the
    // file holds, call archive.open() first. A sent record shows as "-1", the numeric value of
    // VARIANT_TRUE, and a pending one as "0".
    QStringList sentFlags() {
        QStringList out;
        for (const auto& r : archive.query("Object"))
            out << QString::number(r.sent);
        return out;
    }
};

// Expects the query already percent-encoded and the default page. Tests that set another page or
// follow a redirect spell out the request line themselves.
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
        // A blank becomes %20 rather than "+", and a literal "+" in the next row becomes %2B, so a
        // server that decodes "+" as a blank still gets the right text.
        QTest::newRow("blank and ampersand") << "a b&c" << QByteArray("a%20b%26c");
        QTest::newRow("separators") << "=?#/+%" << QByteArray("%3D%3F%23%2F%2B%25");
        // Encoding works on UTF-8 bytes, not characters: U+00E4 gives C3 A4 and U+05E9 gives D7
        // A9, so two characters turn into four escapes.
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
        // The toolbar form names its four fields and keeps "note=" even when the note is empty.
        QCOMPARE(uploadQuery(UploadVariant::Toolbar, "a b&c", -5, "My Cypher", ""),
                 QByteArray("word=a%20b%26c&value=-5&cypher=My%20Cypher&note="));
        // Here the word itself is the parameter name and the number its value. Cypher and note are
        // left out, although both are passed in.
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
        // Marking the middle record beforehand leaves two of three pending, so the run must skip
        // it without disturbing the order of the others.
        done->put_Sent(com::VARIANT_TRUE);
        u.archive.db->UpdateNode("Object[@Word = 'done']", done.get());

        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        // This counts the words waiting when the run began, not those left over: it stays 2
        // although both were delivered. The remainder appears only in the text from
        // uploadOutcome().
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
        // The wait cursor was shown once for the whole run, not once per word, and a depth of zero
        // shows that it was also taken down again.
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
        // This variant shows no wait cursor even though the UI services are handed to it.
        QCOMPARE(u.archive.ui->waitCursorShown, 0);
    }

    void sameWordTwoCyphers() {
        Upload u;
        // The word alone does not identify a record. Both requests must go out with their own
        // value, cypher and note, and each mark must land on its own record.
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
        // Equal bytes alone would not reveal a rewrite with the same content, so the modification
        // time is compared as well. A run with nothing to send must not touch the file.
        const QDateTime modified = QFileInfo(u.archive.archive()).lastModified();
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(run.pending, 0);
        QVERIFY(u.server->lines().isEmpty());
        QCOMPARE(ArchiveFixture::read(u.archive.archive()), before);
        QCOMPARE(QFileInfo(u.archive.archive()).lastModified(), modified);
        QCOMPARE(u.archive.ui->waitCursorShown, 0);
    }

    // What the server answers decides what is marked, what is reported and whether the run
    // goes on: only a 2xx answer marks a word sent.
    void answers_data() {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("reason");
        const QStringList all{"-1", "-1", "-1"}, none{"0", "0", "0"};
        QTest::newRow("200") << "200" << 3 << all << "3 sent, 0 refused by the server, 0 pending"
                             << "";
        QTest::newRow("204") << "204" << 3 << all << "3 sent, 0 refused by the server, 0 pending"
                             << "";
        // Three words cost six requests, because each one is first redirected and then answered by
        // the target page.
        QTest::newRow("302 to a page answering 200")
            << "redirect" << 6 << all << "3 sent, 0 refused by the server, 0 pending"
            << "";
        // Without a location there is nothing to follow, so the 302 counts as a failure of the
        // server and ends the run at the first word.
        QTest::newRow("302 without a location")
            << "nowhere" << 1 << none << "0 sent, 0 refused by the server, 3 pending"
            << "answered 302 for http://127.0.0.1:";
        // A 400 concerns that one word, so the run goes on. The word is reported as refused rather
        // than pending, yet its mark in the archive stays "0".
        QTest::newRow("400 for one word") << "200,400,200" << 3 << QStringList{"-1", "0", "-1"}
                                          << "2 sent, 1 refused by the server, 0 pending"
                                          << "";
        QTest::newRow("414 for every word")
            << "414" << 3 << none << "0 sent, 3 refused by the server, 0 pending"
            << "";
        // A 404 is taken to concern the address rather than the word. Sending the others would
        // fail alike, so one request is enough to stop.
        QTest::newRow("404") << "404" << 1 << none << "0 sent, 0 refused by the server, 3 pending"
                             << "answered 404 for http://127.0.0.1:";
        QTest::newRow("403 after one") << "200,403" << 2 << QStringList{"-1", "0", "0"}
                                       << "1 sent, 0 refused by the server, 2 pending"
                                       << "answered 403 for http://127.0.0.1:";
        // Unlike 400 and 414, this status is no verdict on the word: the run stops, and the second
        // word still counts as pending along with the third.
        QTest::newRow("429 after one") << "200,429" << 2 << QStringList{"-1", "0", "0"}
                                       << "1 sent, 0 refused by the server, 2 pending"
                                       << "answered 429: it is in trouble";
        QTest::newRow("500") << "500" << 1 << none << "0 sent, 0 refused by the server, 3 pending"
                             << "answered 500: it is in trouble";
        QTest::newRow("connection closed after one")
            << "200,cut" << 2 << QStringList{"-1", "0", "0"}
            << "1 sent, 0 refused by the server, 2 pending"
            << "could not be reached";
        // This row depends on the shortened RequestTimeout set in the test body. The late answer
        // is reported just like a closed connection, and the word stays unmarked.
        QTest::newRow("slow answer past the timeout")
            << "200,slow" << 2 << QStringList{"-1", "0", "0"}
            << "1 sent, 0 refused by the server, 2 pending"
            << "could not be reached";
    }
    void answers() {
        QFETCH(QString, answers);
        QFETCH(int, requests);
        QFETCH(QStringList, flags);
        QFETCH(QString, outcome);
        QFETCH(QString, reason);
        Upload u(answers);
        u.home.set("RequestTimeout", "800");
        for (const char* w : {"one", "two", "three"})
            QVERIFY(u.archive.add(w));
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(u.server->lines().size(), requests);
        QCOMPARE(u.sentFlags(), flags);
        QCOMPARE(uploadOutcome(run), outcome);
        // The reason column does double duty: an empty one means the run must reach its end, any
        // other text means it must stop. As every string contains the empty one, the next check
        // says nothing about the error in those rows.
        QCOMPARE(run.stopped, !reason.isEmpty());
        QVERIFY2(run.error.contains(reason), qPrintable(run.error));
        // What the run reports is what the file holds.
        u.archive.open();
        QCOMPARE(u.sentFlags(), flags);
        // Once the run is over, its marks belong in the archive itself and no journal may be left
        // beside it.
        QVERIFY(!QFile::exists(xml::storeJournalPath(u.archive.archive())));
        // Request 0 is the original and request 1 its redirected follow-up, which must still carry
        // the first word's query.
        if (answers == "redirect")
            QVERIFY(u.server->lines()[1].startsWith("GET /final/gematria/upload.asp?word=one"));
    }

    // The address in a reason never shows a password the user put into it.
    void reasonHidesCredentials() {
        Upload u("404");
        // The credentials go into the setting only. The server is still reached at its plain
        // address, and its 404 makes the run produce a reason that quotes that address.
        u.home.set(kServerValue, u.server->url().replace("http://", "http://me:secret@"));
        QVERIFY(u.archive.add("w"));
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QVERIFY2(run.error.contains("http://127.0.0.1:"), qPrintable(run.error));
        QVERIFY2(!run.error.contains("secret"), qPrintable(run.error));
    }

    // The run keeps one connection for all its requests, redirects included.
    void oneConnectionForTheRun_data() {
        QTest::addColumn<QString>("answers");
        QTest::newRow("200") << "200";
        QTest::newRow("302 then 200") << "redirect";
        QTest::newRow("refusals") << "400";
    }
    void oneConnectionForTheRun() {
        QFETCH(QString, answers);
        Upload u(answers);
        for (int i = 0; i < 20; ++i)
            QVERIFY(u.archive.add(QStringLiteral("w%1").arg(i)));
        bulkUpload(*u.archive.db, UploadVariant::MaintenancePage, &ui::services());
        // A lower bound, because the redirect row makes more requests than there are words. The
        // point is the connection count below, which must stay at 1 for refusals and redirects
        // too.
        QVERIFY(u.server->lines().size() >= 20);
        QCOMPARE(u.server->connections(), 1);
    }

    // A set cancel flag ends the run before the next word; the marks so far are kept.
    void cancelKeepsTheMarks() {
        Upload u;
        for (const char* w : {"one", "two", "three"})
            QVERIFY(u.archive.add(w));
        std::atomic<bool> cancel{false};
        // The callback raises the flag as soon as one word has been sent. The run sees it before
        // the second word, giving "1 sent" and "2 pending". No UI services are passed, so the run
        // must cope with null there.
        const UploadRun run = bulkUpload(
            *u.archive.db, UploadVariant::Toolbar, nullptr,
            [&](int sent, int) { cancel = sent == 1; }, &cancel);
        QVERIFY(run.cancelled);
        QCOMPARE(uploadOutcome(run), QStringLiteral("1 sent, 0 refused by the server, 2 pending"));
        u.archive.open();
        QCOMPARE(u.sentFlags(), (QStringList{"-1", "0", "0"}));
    }

    // A word whose request never reached a server stays pending, and so do the words
    // after it, for the next run.
    void unreachableServerKeepsWordsPending_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        // An empty address stands for a server that the test body starts in "silent" mode, since
        // its port is known only then.
        QTest::newRow("silent server") << QString();
        QTest::newRow("not a URL") << QStringLiteral("no scheme here ");
        QTest::newRow("other protocol") << QStringLiteral("file:///etc/");
        // Not an address either, but the mode name for the faulty server started in the test body.
        QTest::newRow("closed inside the headers") << QStringLiteral("cut");
    }
    void unreachableServerKeepsWordsPending() {
        QFETCH(QString, server);
        Upload u;
        // Declared after the fixture so that it is destroyed first, while the folder holding its
        // log still exists.
        std::unique_ptr<RecordingServer> faulty;
        if (server.isEmpty() || server == QLatin1String("cut")) {
            const QString mode = server.isEmpty() ? QStringLiteral("silent") : server;
            faulty = std::make_unique<RecordingServer>(mode, u.archive.path("faulty.log"));
            server = faulty->url();
            // Shortened so that a server that does not answer fails quickly. The rows without a
            // faulty server keep the default timeouts.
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
        // A stop must give a usable reason. A library text saying "No error" would contradict the
        // failed run.
        QVERIFY2(!run.error.contains("No error"), qPrintable(run.error));
        QVERIFY(!run.saveFailed);
        QCOMPARE(run.pending, 2);
        QCOMPARE(u.sentFlags(), (QStringList{"0", "0"}));
        // With nothing delivered there is nothing to mark, so the archive must stay byte for byte
        // the same.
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
        // Five records, chosen so that a search by content would hit the wrong one. The first has
        // no Cypher and the second no Word. The third, already sent, shares word and cypher with
        // the fifth, so marking by those two would find the third and leave the fifth pending. The
        // fourth differs from both only by a zero-width space.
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
        // The file was written behind the store's back, so it has to be opened again before the
        // run can see these records.
        QCOMPARE(u.archive.open(), com::S_OK);
        const UploadRun run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        QCOMPARE(run.pending, 4);
        QCOMPARE(run.delivered, 4);
        QCOMPARE(u.server->lines().size(), 4);
        QCOMPARE(u.sentFlags(), (QStringList{"-1", "-1", "-1", "-1", "-1"}));
        QStringList kept;
        // Joins the other attributes to show that marking changed nothing but Sent. A missing
        // attribute reads as empty, so the first record gives "a||1|x" and the second "|GoN|2|".
        for (const Record& r : u.archive.query("Object"))
            kept << QStringLiteral("%1|%2|%3|%4").arg(r.word, r.cypher).arg(r.numeric).arg(r.note);
        QCOMPARE(kept, (QStringList{"a||1|x", "|GoN|2|", "ab|GoN|3|kept",
                                    QStringLiteral("a\u200Bb|GoN|4|new"), "ab|GoN|5|pending"}));
        // A second run finds nothing pending, and the request count stays at 4, so no word goes
        // out twice.
        QCOMPARE(bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services()).pending, 0);
        QCOMPARE(u.server->lines().size(), 4);
    }

    // Another store object changes the archive while a run waits on the server: the words
    // the server took are marked where they stand now, a record changed after it was sent
    // stays pending with its new text, and the next run sends only that one.
    void archiveChangedDuringTheRun_data() {
        QTest::addColumn<bool>("removeEarlier");
        QTest::addColumn<bool>("changeSent");
        QTest::addColumn<QStringList>("flags");
        // Flags are listed by position in the final file. Removing "gone" leaves w1, w2 and w3,
        // while changing w1 keeps four records with a "0" in second place. With both changes that
        // "0" moves up to the front.
        QTest::newRow("an earlier record removed")
            << true << false << QStringList{"-1", "-1", "-1"};
        QTest::newRow("a sent record changed")
            << false << true << QStringList{"-1", "0", "-1", "-1"};
        QTest::newRow("both") << true << true << QStringList{"0", "-1", "-1"};
    }
    void archiveChangedDuringTheRun() {
        QFETCH(bool, removeEarlier);
        QFETCH(bool, changeSent);
        QFETCH(QStringList, flags);
        // The second word's answer waits until the test releases it.
        Upload u("200,hold,200");
        QVERIFY(u.archive.add("gone", 1, "GoN", "sent before"));
        QVERIFY(u.archive.add("w1", 1, "GoN", "old"));
        QVERIFY(u.archive.add("w2"));
        QVERIFY(u.archive.add("w3"));
        IXObject* raw = nullptr;
        u.archive.db->GetNode("Object[@Word = 'gone']", &raw);
        auto gone = com::ComPtr<IXObject>::adopt(raw);
        // Already sent, so the run skips it and delivers three words. It stands first so that
        // removing it shifts the position of the records being sent.
        gone->put_Sent(com::VARIANT_TRUE);
        QCOMPARE(u.archive.db->UpdateNode("Object[@Word = 'gone']", gone.get()), com::S_OK);

        // Written by the uploader thread and read here only after join(), which is what makes the
        // unlocked access valid.
        UploadRun run;
        std::thread uploader(
            [&] { run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, nullptr); });
        const QString release = u.archive.path("requests.log.go");
        // A failing check returns from this function early, and destroying a std::thread that is
        // still joinable ends the process. The guard releases the held answer first, since join()
        // would otherwise wait on a run that is itself waiting.
        auto joinOnExit = qScopeGuard([&] {
            ArchiveFixture::write(release, "go");
            uploader.join();
        });
        // Two logged requests mean that w1 has been answered and w2 is being held, which is the
        // moment to change the archive.
        QTRY_VERIFY_WITH_TIMEOUT(u.server->lines().size() == 2, 20000);

        // A separate store object on the same folder plays the part of another program, so the
        // uploader's own object is not told of these changes.
        auto other = com::ComObject<IXDatabase>::make<XDatabase>();
        QCOMPARE(other->OpenDatabase(u.archive.dir.path()), com::S_OK);
        if (removeEarlier) {
            com::VariantBool removed = com::VARIANT_FALSE;
            QCOMPARE(other->RemoveItem("Object[@Word = 'gone']", &removed), com::S_OK);
            QCOMPARE(removed, com::VARIANT_TRUE);
        }
        if (changeSent) {
            other->GetNode("Object[@Word = 'w1']", &raw);
            auto w1 = com::ComPtr<IXObject>::adopt(raw);
            // The server already has w1 with the note "old". Marking the record now would hide
            // that its new note was not sent, so it has to stay pending.
            w1->put_Note("new");
            QCOMPARE(other->UpdateNode("Object[@Word = 'w1']", w1.get()), com::S_OK);
        }
        // Dismissed before the manual release and join, because joining the same thread twice
        // would throw.
        joinOnExit.dismiss();
        ArchiveFixture::write(release, "go");
        uploader.join();
        QCOMPARE(run.delivered, 3);
        QVERIFY(!run.stopped);

        // What every other reader finds in the file.
        auto fresh = com::ComObject<IXDatabase>::make<XDatabase>();
        QCOMPARE(fresh->OpenDatabase(u.archive.dir.path()), com::S_OK);
        QStringList stored;
        com::Variant v;
        fresh->Query("Object", &v);
        for (const auto& d : v.toDispatchArray())
            stored << QString::number(readRecord(*d.as<IXObject>()).sent);
        QCOMPARE(stored, flags);

        const UploadRun again = bulkUpload(*fresh, UploadVariant::Toolbar, nullptr);
        // Only the changed w1 is left to send, which makes four requests in total. Without that
        // change the second run has nothing to do and the count stays at three.
        QCOMPARE(again.delivered, changeSent ? 1 : 0);
        const QStringList lines = u.server->lines();
        QCOMPARE(lines.size(), changeSent ? 4 : 3);
        if (changeSent)
            QCOMPARE(lines.last(), line("word=w1&value=1&cypher=GoN&note=new"));
    }

    // Quitting stops a run off the window's thread after the word in flight; every word
    // the server took is marked in the file, and the rest stays pending.
    void stopKeepsTheMarks() {
        // Paused answers and a hundred words keep the run busy long enough to be stopped midway,
        // which the check against 100 confirms.
        Upload u("pause");
        for (int i = 0; i < 100; ++i)
            QVERIFY(u.archive.add(QStringLiteral("w%1").arg(i)));
        BackgroundUpload& runner = BackgroundUpload::instance();
        runner.start(u.archive.db, UploadVariant::Toolbar);
        QVERIFY(runner.running());
        QTRY_VERIFY_WITH_TIMEOUT(u.server->lines().size() >= 5, 20000);
        runner.stop();
        QVERIFY(!runner.running());
        // Counted after stop() has returned. The comparison below then shows that the word in
        // flight was finished and marked too, and that nothing was sent afterwards.
        const int requested = int(u.server->lines().size());
        QVERIFY(requested < 100);
        u.archive.open();
        QCOMPARE(int(u.sentFlags().count("-1")), requested);
    }

    // Marks that cannot be kept (a full disk) end the run at the latest when their group
    // is synced, and are reported; the archive file stays as it was.
    void fullDiskStopsTheRun() {
        Upload u;
        QVERIFY(u.archive.add("one"));
        QVERIFY(u.archive.add("two"));
        QVERIFY(u.archive.add("three"));
        const QByteArray before = ArchiveFixture::read(u.archive.archive());
        UploadRun run;
        {
            // The limit applies only inside this block. It has to be lifted before the later run,
            // which needs room to save.
            const FileSizeLimit full(16);
            run = bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        }
        QVERIFY(run.stopped);
        QVERIFY(run.saveFailed);
        QCOMPARE(run.pending, 3);
        QVERIFY(!run.error.isEmpty());
        // Marks are synced in groups, so the failure may surface only at the end of the first
        // group. That bounds how many words can go out before the run stops.
        QVERIFY(u.server->lines().size() <= xml::kJournalGroup);
        QCOMPARE(ArchiveFixture::read(u.archive.archive()), before);
        QVERIFY(!QFile::exists(xml::storeJournalPath(u.archive.archive())));
        // With room again, the next run keeps the marks this process still holds.
        bulkUpload(*u.archive.db, UploadVariant::Toolbar, &ui::services());
        auto fresh = com::ComObject<IXDatabase>::make<XDatabase>();
        fresh->OpenDatabase(u.archive.dir.path());
        com::Variant v;
        fresh->Query("Object[@Sent = '0']", &v);
        // An empty variant means that the query matched nothing: read from the file by a new
        // store, no record is pending any more.
        QCOMPARE(v.type(), com::VarType::Empty);
    }

    void addressIsServerThenPage() {
        Upload u;
        // The server setting lacks its final slash and the page brings a leading one. Joined, they
        // must give exactly one slash, as the request line shows.
        u.home.set(kServerValue, u.server->url().chopped(1)); // no final "/"
        u.home.set(kPageValue, "/custom/page.php");
        QVERIFY(u.archive.add("w"));
        bulkUpload(*u.archive.db, UploadVariant::MaintenancePage, &ui::services());
        QCOMPARE(u.server->lines(), QStringList{"GET /custom/page.php?w=1 HTTP/1.1"});
    }

    void uploadModeMessage() {
        Upload u;
        QVERIFY(u.archive.add("pending"));
        // Switching off comes first, to show that it stores "False" and sends nothing even with a
        // word pending. Switching on then updates flag and setting and uploads that word at once.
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
        // The count so far is taken as a baseline, so the later comparison covers only what
        // storeUploadMode() itself shows.
        const int shown = u.archive.ui->waitCursorShown;
        const UploadRun run = storeUploadMode(true, u.archive.db.get(), nullptr);
        QCOMPARE(run.delivered, 1);
        // The in-process flag keeps the value set at the start, while the stored setting has
        // become true. The two differ on purpose here, unlike after handleUploadModeMessage().
        QVERIFY(!uploadImmediately());
        QVERIFY(uploadImmediateSetting());
        QCOMPARE(u.archive.ui->waitCursorShown, shown);
        // Switching off starts no upload, so the returned run reports nothing pending, but the
        // setting is still written.
        QCOMPARE(storeUploadMode(false, u.archive.db.get(), nullptr).pending, 0);
        QVERIFY(!uploadImmediateSetting());
    }
};

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
