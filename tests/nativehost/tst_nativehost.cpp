/*
 * Runs the native messaging host as a real process and talks to it over its standard input and
 * output in length-prefixed JSON, as a browser would. Install lays out a private folder with the
 * programs and their library and points the environment at temporary settings and home folders;
 * Host starts the process from there, so an Install has to exist first and outlive it. The tests
 * then compare the replies with the archive file on disk and with what the numyx program reports
 * on the same stores. Many of them end with one more ordinary request, which shows that the host
 * is still serving and still in step with the stream.
 */
#include "BrowserHosts.h"
#include "platform/files/FileLock.h"
#include "platform/xml/XmlStore.h"
#include "support/UploadFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {

// Puts four bytes of length in the machine's own byte order before the body. On a little-endian
// machine the body {} becomes 02 00 00 00 7B 7D.
QByteArray frame(const QByteArray& body, std::uint32_t length) {
    QByteArray f(4, '\0');
    std::memcpy(f.data(), &length, 4);
    return f + body;
}
// The length counts bytes, not characters, so text has to be UTF-8 encoded before it gets here.
QByteArray frame(const QByteArray& body) {
    return frame(body, std::uint32_t(body.size()));
}
// Compact output has no spaces or line breaks, which keeps the request sizes in the limit tests
// predictable.
QByteArray json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The host, numyx and their library copied into a folder of their own (where the stores
// live), with the settings and the home folder in others.
struct Install {
    QTemporaryDir dir;
    QTemporaryDir config;
    QTemporaryDir home;
    // The variables are set in the test process itself, and every process started later inherits
    // them. A second Install would redirect the first one's programs to its own settings, so use
    // one at a time.
    Install() {
        const QString bin = qEnvironmentVariable("DV_BIN_DIR");
        for (const char* f : {"dodevavovo-native-host", "numyx", "libombrel.so"}) {
            QFile::copy(bin + "/" + f, dir.filePath(f));
            QFile::setPermissions(dir.filePath(f),
                                  QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("HOME", QFile::encodeName(home.path()));
    }
    // The archive file that the host and numyx share, because both use the stores beside their
    // library.
    QString archive() const { return dir.filePath("Gematria.xml"); }
    // Returns the program's exit code, or -1 after a crash, so that a crash is not taken for one
    // of the program's own codes.
    int numyx(const QStringList& args) const {
        QProcess p;
        p.start(dir.filePath("numyx"), args);
        p.waitForFinished(60000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QByteArray numyxOut(const QStringList& args) const {
        QProcess p;
        p.start(dir.filePath("numyx"), args);
        p.waitForFinished(60000);
        return p.readAllStandardOutput();
    }
};

// One host process, spoken to as a browser does.
struct Host {
    QProcess process;
    // Passes the extension's origin as the only argument, the way Chromium starts a native
    // messaging host.
    explicit Host(const Install& install) {
        process.start(
            install.dir.filePath("dodevavovo-native-host"),
            {QStringLiteral("chrome-extension://%1/").arg(dv::browserhosts::kChromiumExtensionId)});
        process.waitForStarted();
    }
    // Closing the input is the normal request to quit; kill is the last resort after ten seconds.
    // A Host declared after its Install is destroyed first, so the process ends before its folder
    // is removed.
    ~Host() {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
    }
    // The next reply; an empty object when none came within the time.
    QJsonObject read(int timeoutMs = 30000) {
        QElapsedTimer clock;
        clock.start();
        // Waits in slices of 100 ms against a single clock, so the header and the body together
        // share the one time limit.
        while (process.bytesAvailable() < 4 && clock.elapsed() < timeoutMs)
            process.waitForReadyRead(100);
        if (process.bytesAvailable() < 4)
            return {};
        std::uint32_t length = 0;
        std::memcpy(&length, process.read(4).constData(), 4);
        // If the body does not arrive in full, the parse below gets a cut text and yields an empty
        // object, the same result as no reply at all.
        while (process.bytesAvailable() < length && clock.elapsed() < timeoutMs)
            process.waitForReadyRead(100);
        return QJsonDocument::fromJson(process.read(length)).object();
    }
    // Sends the bytes exactly as given, so a test can write malformed requests, and waits for one
    // reply. Requests go out one at a time, so each reply belongs to the request just sent, even
    // when it carries no id.
    QJsonObject raw(const QByteArray& bytes) {
        process.write(bytes);
        return read();
    }
    QJsonObject ask(const QJsonObject& request) { return raw(frame(json(request))); }
};

// A file that cannot be opened gives the same empty result as an empty file. A test that compares
// before and after should therefore make sure that the first reading holds something.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the order of the records, which the tests compare as well as the words.
QStringList words(const QJsonObject& reply) {
    QStringList out;
    for (const QJsonValue& r : reply.value("records").toArray())
        out << r.toObject().value("word").toString();
    return out;
}

} // namespace

// Tests that run the host build their own Install, once per data row where there are rows, so no
// test sees another's archive or settings.
class TestNativeHost : public QObject {
    Q_OBJECT
private slots:
    // The operations through the library, on the same stores as numyx.
    void operations() {
        Install install;
        const QString cypher = install.dir.filePath("heb.txt");
        QFile f(cypher);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A small cypher with sums that are easy to follow: Abe is 1 + 2 + 5 = 8. The expected 8
        // also shows that lower-case letters take the values listed for capitals.
        f.write("A,1\r\nB,2\r\nE,5\r\n");
        f.close();
        QCOMPARE(install.numyx({"cyphers", "import", cypher, "Heb"}), 0);

        Host host(install);
        const QJsonObject hello = host.ask({{"id", "h"}, {"op", "hello"}});
        QCOMPARE(hello.value("id").toString(), QString("h"));
        QVERIFY(hello.value("ok").toBool());
        QCOMPARE(hello.value("cyphers").toArray(), (QJsonArray{"GoN", "Heb"}));
        // Both sides are resolved first, because the temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(QDir(hello.value("stores").toString()).canonicalPath(),
                 QDir(install.dir.path()).canonicalPath());

        // Compares the whole reply, so an extra field would fail too. The id comes back as the
        // number it was sent as, and GoN is used when the request names no cypher.
        QCOMPARE(host.ask({{"id", 7}, {"op", "value"}, {"text", "Gematria"}}),
                 (QJsonObject{{"id", 7}, {"ok", true}, {"cypher", "GoN"}, {"value", 38}}));
        QCOMPARE(host.ask({{"id", 8}, {"op", "value"}, {"text", "Abe"}, {"cypher", "Heb"}})
                     .value("value"),
                 QJsonValue(8));
        QCOMPARE(host.ask({{"id", 9}, {"op", "values"}, {"text", "Abe"}}).value("values"),
                 (QJsonArray{QJsonObject{{"cypher", "GoN"}, {"value", 13 + 12 + 9}},
                             QJsonObject{{"cypher", "Heb"}, {"value", 8}}}));

        // The note has an apostrophe and markup characters in it. They must survive the XML store
        // and come back unchanged in the listing from numyx.
        const QJsonObject added = host.ask(
            {{"id", 10}, {"op", "add"}, {"word", "Abe"}, {"cypher", "Heb"}, {"note", "it's <b>"}});
        QVERIFY(added.value("added").toBool());
        QCOMPARE(added.value("value"), QJsonValue(8));
        QCOMPARE(install.numyxOut({"archive", "list"}), QByteArray("Abe\t0\tit's <b>\t8\tHeb\n"));

        // The same word under the same cypher: the archive's refusal, nothing written.
        const QByteArray before = contents(install.archive());
        const QJsonObject again =
            host.ask({{"id", 11}, {"op", "add"}, {"word", "Abe"}, {"cypher", "Heb"}});
        // A refused duplicate is an answer, not an error: ok stays true, added is false, and the
        // caption and message carry the warning to show.
        QVERIFY(again.value("ok").toBool());
        QVERIFY(!again.value("added").toBool());
        QCOMPARE(again.value("caption").toString(), QString("Archive Warning"));
        QCOMPARE(again.value("message").toString(),
                 QString("Could not add the selected cypher to the archive. Probably there is "
                         "a duplicate value!"));
        QCOMPARE(contents(install.archive()), before);

        // With the imported cypher these give Bee = 2 + 5 + 5 = 12, Eb = 5 + 2 = 7 and ABE = 8.
        // ABE is accepted although Abe is there already, so duplicates are told apart by case.
        for (const char* w : {"Bee", "Eb", "ABE"})
            QVERIFY(
                host.ask({{"op", "add"}, {"word", w}, {"cypher", "Heb"}}).value("added").toBool());
        QCOMPARE(words(host.ask({{"op", "identical"}, {"value", 8}})), (QStringList{"Abe", "ABE"}));
        // The newest word comes first. Four words are stored and the limit leaves out Abe, but
        // truncated stays false, since a list shortened by the caller's own limit is not a cut
        // one.
        const QJsonObject recent = host.ask({{"op", "recent"}, {"limit", 3}});
        QCOMPARE(words(recent), (QStringList{"ABE", "Eb", "Bee"}));
        QVERIFY(!recent.value("truncated").toBool());
    }

    // Each bad request gets an error reply, the host serves the next one, and the archive
    // stays as it was.
    void badInput_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Each row pairs the raw bytes to send with the error code that must come back.
        const auto row = [](const char* name, const QByteArray& bytes, const char* error) {
            QTest::newRow(name) << bytes << QString(error);
        };
        row("not JSON", frame("{oops"), "bad-json");
        // The bytes FF and FE never occur in valid UTF-8, so the request must be rejected as a
        // whole and not repaired with replacement characters.
        row("invalid UTF-8", frame("{\"op\":\"value\",\"text\":\"\xff\xfe\"}"), "bad-json");
        row("empty body", frame(""), "bad-json");
        row("not an object", frame("[\"hello\"]"), "bad-json");
        row("no op", frame("{\"id\":1}"), "bad-field");
        row("op a number", frame("{\"op\":5}"), "bad-field");
        row("unknown op", frame("{\"op\":\"drop\"}"), "unknown-op");
        row("value without text", frame("{\"op\":\"value\"}"), "bad-field");
        row("text a number", frame("{\"op\":\"value\",\"text\":5}"), "bad-field");
        // An explicit null is a field of the wrong type. It is not treated like an absent cypher,
        // which would select the default.
        row("cypher null", frame("{\"op\":\"value\",\"text\":\"a\",\"cypher\":null}"), "bad-field");
        row("unknown cypher", frame("{\"op\":\"value\",\"text\":\"a\",\"cypher\":\"Nope\"}"),
            "failed");
        row("identical value text", frame("{\"op\":\"identical\",\"value\":\"38\"}"), "bad-field");
        row("identical value fraction", frame("{\"op\":\"identical\",\"value\":1.5}"), "bad-field");
        // The number is 2 to the power 32. Cut down to 32 bits it would turn into 0 and pass as a
        // valid value, so the range has to be tested before any conversion.
        row("identical value beyond 32 bits", frame("{\"op\":\"identical\",\"value\":4294967296}"),
            "bad-field");
        row("recent limit 0", frame("{\"op\":\"recent\",\"limit\":0}"), "bad-field");
        row("add without word", frame("{\"op\":\"add\"}"), "bad-field");
        row("add empty word", frame("{\"op\":\"add\",\"word\":\"\"}"), "no-word");
        // A note of 201 characters is one over the limit, and it gets a code of its own instead of
        // the general bad-field.
        row("add note beyond 200",
            frame(json({{"op", "add"}, {"word", "w"}, {"note", QString(201, 'n')}})), "note-limit");
        row("add note a list", frame("{\"op\":\"add\",\"word\":\"w\",\"note\":[]}"), "bad-field");
        // The page must be one of the names the host knows; a path is not followed.
        row("open unknown page", frame("{\"op\":\"open\",\"page\":\"../../etc\"}"), "bad-field");
        // One byte over 1 MiB, with the whole body really sent. The host has to get past all
        // 1048577 bytes, or the next request would be read from the middle of the x's.
        const QByteArray huge(1024 * 1024 + 1, 'x');
        row("length above 1 MiB", frame(huge), "too-large");
    }
    void badInput() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        Install install;
        Host host(install);
        // Puts a word in the archive first, so the comparison at the end is between real contents
        // and not between two absent files.
        QVERIFY(host.ask({{"op", "add"}, {"word", "kept"}}).value("added").toBool());
        const QByteArray before = contents(install.archive());
        const QJsonObject reply = host.raw(bytes);
        QCOMPARE(reply.value("ok"), QJsonValue(false));
        QCOMPARE(reply.value("error").toString(), error);
        QVERIFY(!reply.value("message").toString().isEmpty());
        // A correct answer here shows that the bad request was consumed to its end and the next
        // length was read at the right place.
        QCOMPARE(host.ask({{"id", 2}, {"op", "value"}, {"text", "Gematria"}}).value("value"),
                 QJsonValue(38));
        QCOMPARE(contents(install.archive()), before);
    }

    // A request within the limit whose reply would pass it (the refused word comes back
    // with the warning) gets the too-large error under its own id, which the popup waits on.
    void replyAboveTheLimit() {
        Install install;
        Host host(install);
        // The word has 1048576 - 64 = 1048512 characters, and the JSON around it adds 29 bytes.
        // The request is thus 1048541 bytes, just within the limit, while a reply repeating the
        // word with a caption and a message goes over.
        const QString word(int(1024 * 1024) - 64, 'w');
        const QByteArray request = json({{"id", 7}, {"op", "add"}, {"word", word}});
        QVERIFY(request.size() <= 1024 * 1024);
        const QJsonObject reply = host.raw(frame(request));
        QCOMPARE(reply.value("error").toString(), QString("too-large"));
        QCOMPARE(reply.value("id"), QJsonValue(7));
        // The oversized reply must not have left a partial frame in the output, or this answer
        // could not be read.
        QCOMPARE(host.ask({{"id", 8}, {"op", "value"}, {"text", "Gematria"}}).value("value"),
                 QJsonValue(38));
    }

    // Words the archive cannot hold are refused as the archive refuses them.
    void wordsTheArchiveRefuses_data() {
        QTest::addColumn<QString>("word");
        // The literal is split in two because a b straight after \x01 would be read as another hex
        // digit of the escape.
        QTest::newRow("control character") << QString("a\x01"
                                                      "b");
        // Half of a surrogate pair is not a character and has no valid UTF-8 form.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
        QTest::newRow("512 characters") << QString(512, 'a');
    }
    void wordsTheArchiveRefuses() {
        QFETCH(QString, word);
        Install install;
        Host host(install);
        // Stores open on first use: reading the archive once makes its file.
        QVERIFY(host.ask({{"op", "recent"}, {"limit", 1}}).value("ok").toBool());
        const QByteArray before = contents(install.archive());
        // contents() gives an empty result for an absent file, so this makes sure that the later
        // comparison has something to compare.
        QVERIFY(!before.isEmpty());
        const QJsonObject reply = host.ask({{"op", "add"}, {"word", word}});
        // The reply has the same form as for a duplicate: ok is true, added is false, and a
        // warning comes with it. This differs from the empty word in badInput, which gets an
        // error.
        QVERIFY(reply.value("ok").toBool());
        QVERIFY(!reply.value("added").toBool());
        QCOMPARE(reply.value("caption").toString(), QString("Archive Warning"));
        QCOMPARE(contents(install.archive()), before);
    }

    // End of input ends the host at once and cleanly; input cut inside a frame too, with
    // a failure status.
    void endOfInput() {
        Install install;
        // The first tail ends the input between two frames; the second leaves two of the four
        // length bytes. Its size is given explicitly because the text contains a zero byte, where
        // a plain string would end.
        for (const QByteArray& tail : {QByteArray(), QByteArray("\x10\0", 2)}) {
            Host host(install);
            // Waits for one reply first, so the process is known to be up and reading when its
            // input ends.
            QVERIFY(host.ask({{"op", "hello"}}).value("ok").toBool());
            host.process.write(tail);
            host.process.closeWriteChannel();
            QVERIFY(host.process.waitForFinished(10000));
            QCOMPARE(host.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(host.process.exitCode(), tail.isEmpty() ? 0 : 1);
            // The hello reply was already read, so anything left would be an unwanted answer to
            // the cut frame.
            QCOMPARE(host.process.readAllStandardOutput(), QByteArray());
        }
    }

    // A list that would pass the browsers' 1 MiB is cut, and says so.
    void longListsAreCut() {
        Install install;
        QString xml = "<?xml version=\"1.0\"?>\n<root>\n";
        // The notes alone come to 3000 x 900 = 2700000 bytes, well over 1 MiB, so a complete list
        // cannot fit in a reply.
        const QString note(900, 'n');
        for (int i = 0; i < 3000; ++i)
            xml += QString("<Object Cypher=\"GoN\" NumericEquivalent=\"5\" Sent=\"0\" "
                           "Word=\"w%1\" Note=\"%2\"/>\n")
                       .arg(i)
                       .arg(note);
        xml += "</root>\n";
        {
            // This host answers once and has exited by the end of the block, before the archive is
            // overwritten. The host started afterwards reads the new file from the beginning.
            Host host(install);
            QVERIFY(host.ask({{"op", "hello"}}).value("ok").toBool());
        }
        QFile f(install.archive());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        f.close();
        Host host(install);
        // The first request carries an id of 5000 characters that comes back in the reply, so the
        // cut has to allow for the id as well as the records. The second reaches the limit through
        // recent, where the caller's own limit of 3000 would let everything through.
        for (const QJsonObject& request :
             {QJsonObject{{"op", "identical"}, {"value", 5}, {"id", QString(5000, 'i')}},
              QJsonObject{{"op", "recent"}, {"limit", 3000}}}) {
            host.process.write(frame(json(request)));
            QTRY_VERIFY(host.process.bytesAvailable() >= 4);
            std::uint32_t length = 0;
            // peek leaves the four bytes in the buffer, so that read() below still finds a
            // complete frame.
            std::memcpy(&length, host.process.peek(4).constData(), 4);
            QVERIFY(length <= 1024 * 1024);
            const QJsonObject reply = host.read();
            QVERIFY(reply.value("truncated").toBool());
            const qsizetype n = reply.value("records").toArray().size();
            // With 900-byte notes, at most 1048576 / 900 = 1165 records can fit. The lower bound
            // of 500 catches a cut that throws away far more than it must.
            QVERIFY2(n > 500 && n < 3000, qPrintable(QString::number(n)));
        }
    }

    // Another program holding the archive past the stores' wait: "busy", and the host
    // goes on serving.
    void busyStore() {
        Install install;
        Host host(install);
        QVERIFY(host.ask({{"op", "hello"}}).value("ok").toBool());
        // Takes the lock that the stores themselves use for this archive, from the test's process,
        // so the host meets it as another program's lock.
        files::FileLock lock(xml::storeLockPath(install.archive()));
        QVERIFY(lock.lock(std::chrono::milliseconds(1000)));
        const QJsonObject reply = host.ask({{"id", 3}, {"op", "add"}, {"word", "w"}});
        QCOMPARE(reply.value("error").toString(), QString("busy"));
        QCOMPARE(reply.value("id"), QJsonValue(3));
        lock.unlock();
        // The same word goes in once the lock is free. Had the busy attempt written it after all,
        // this add would be refused as a duplicate.
        QVERIFY(host.ask({{"op", "add"}, {"word", "w"}}).value("added").toBool());
    }

    // With immediate upload on, an add sends every pending word, as the toolbar's does.
    void immediateUpload() {
        Install install;
        RecordingServer server("ok", install.dir.filePath("requests.log"));
        QCOMPARE(install.numyx({"prefs", "set", "Server", server.url()}), 0);
        QCOMPARE(install.numyx({"prefs", "set", "UploadImmediate", "True"}), 0);
        Host host(install);
        // Added while the server was not reachable: pending when the next add comes.
        QCOMPARE(install.numyx({"prefs", "set", "Server",
                                QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())}),
                 0);
        // The upload fails at the closed port, so the word stays in the archive as pending. The
        // setting was changed after the host started, so the host has to pick up the preferences
        // anew and not keep those from its start.
        QCOMPARE(host.ask({{"op", "add"}, {"word", "first"}}).value("upload")["stopped"],
                 QJsonValue(true));
        QCOMPARE(install.numyx({"prefs", "set", "Server", server.url()}), 0);
        const QJsonObject reply = host.ask({{"op", "add"}, {"word", "a b"}, {"note", "n"}});
        QVERIFY(reply.value("added").toBool());
        // Two deliveries: the pending word first and the one just added.
        QCOMPARE(reply.value("upload").toObject().value("delivered"), QJsonValue(2));
        QCOMPARE(server.lines().size(), 2);
        // The new word is sent last, after the pending one, with its space encoded as %20.
        QCOMPARE(server.lines().last(),
                 QString("GET /gematria/upload.asp?word=a%20b&value=25&cypher=GoN&note=n "
                         "HTTP/1.1"));
        // An empty listing shows that both words were marked as sent in the archive, not only
        // delivered.
        QCOMPARE(install.numyxOut({"archive", "list", "--unsent"}), QByteArray());
    }

    // open starts dodevavovo beside the host on the page's address.
    void openPage() {
        Install install;
        const QString log = install.dir.filePath("started.txt");
        QFile script(install.dir.filePath("dodevavovo"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // A shell script takes the place of the program. It writes each argument on a line of its
        // own, so the comparison below also fails if more than one argument is passed.
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(log).toUtf8());
        script.close();
        // The script is closed before it is made executable and run, because Linux refuses to
        // execute a file that is open for writing.
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        Host host(install);
        const QJsonObject reply = host.ask({{"op", "open"}, {"page", "archive"}});
        QVERIFY(reply.value("ok").toBool());
        // The address holds the resolved path, which can differ from the temporary folder's name
        // when a symbolic link is involved.
        const QString library = QFileInfo(install.dir.filePath("libombrel.so")).canonicalFilePath();
        // %23 is an encoded #, so the last part of the address stands for #215 without being taken
        // for a URL fragment.
        QCOMPARE(reply.value("address").toString(), "res://" + library + "/%23215");
        // The program runs on its own after the reply, so its log may appear later; the comparison
        // is repeated until it matches or times out.
        QTRY_COMPARE(contents(log), ("res://" + library + "/%23215\n").toUtf8());
        // With the program gone, open must report the failed start instead of answering ok.
        QFile::remove(script.fileName());
        QCOMPARE(host.ask({{"op", "open"}, {"page", "cyphers"}}).value("error").toString(),
                 QString("failed"));
    }

    // register-browsers writes per-user manifests that name this host and our extension
    // alone; --unregister takes them away.
    void registerBrowsers() {
        Install install;
        // Chromium's manifest goes under XDG_CONFIG_HOME and Firefox's under the home folder.
        // Install points both at temporary folders, so the user's own browsers are not touched.
        const QString chromium =
            install.config.filePath("chromium/NativeMessagingHosts/org.dodevavovo.toolbar.json");
        const QString firefox =
            install.home.filePath(".mozilla/native-messaging-hosts/org.dodevavovo.toolbar.json");
        QCOMPARE(install.numyx({"register-browsers"}), 0);
        const QString host =
            QFileInfo(install.dir.filePath("dodevavovo-native-host")).canonicalFilePath();
        const QJsonObject c = QJsonDocument::fromJson(contents(chromium)).object();
        QCOMPARE(c.value("name").toString(), QString("org.dodevavovo.toolbar"));
        QCOMPARE(c.value("path").toString(), host);
        QCOMPARE(c.value("type").toString(), QString("stdio"));
        // The id is written out here and not taken from the constant, so a changed constant shows
        // up as a failure. The list has to hold this one origin and nothing else.
        QCOMPARE(c.value("allowed_origins").toArray(),
                 QJsonArray{"chrome-extension://khjneanjegpknfepohocogbfnojepmhb/"});
        const QJsonObject m = QJsonDocument::fromJson(contents(firefox)).object();
        QCOMPARE(m.value("path").toString(), host);
        QCOMPARE(m.value("allowed_extensions").toArray(), QJsonArray{"toolbar@dodevavovo.org"});
        QCOMPARE(install.numyx({"register-browsers", "--unregister"}), 0);
        QVERIFY(!QFile::exists(chromium));
        QVERIFY(!QFile::exists(firefox));
        // Unregistering with nothing left to remove must succeed too.
        QCOMPARE(install.numyx({"register-browsers", "--unregister"}), 0);
        // Without a host beside numyx there is nothing to register.
        QFile::remove(install.dir.filePath("dodevavovo-native-host"));
        // Besides the failure code, no manifest may be written, since it would point at a program
        // that is not there.
        QCOMPARE(install.numyx({"register-browsers"}), 1);
        QVERIFY(!QFile::exists(chromium));
    }

    // The extension's manifest and scripts name what the host manifests allow.
    void extensionMatchesHostManifests() {
        // Reads the extension from the source tree, so this test needs neither an Install nor a
        // running host.
        const QString ext = qEnvironmentVariable("DV_SOURCE_DIR") + "/webext/";
        const QJsonObject m = QJsonDocument::fromJson(contents(ext + "manifest.json")).object();
        QCOMPARE(m.value("browser_specific_settings")
                     .toObject()
                     .value("gecko")
                     .toObject()
                     .value("id")
                     .toString(),
                 dv::browserhosts::kGeckoId);
        // Chromium's id: the first 16 bytes of the key's SHA-256, each hex digit as a-p.
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray::fromBase64(m.value("key").toString().toLatin1()),
                                     QCryptographicHash::Sha256);
        QString id;
        // Turns each hex digit into a number from 0 to 15 and counts on from a: 0 becomes a, 9
        // becomes j and f becomes p. Sixteen bytes give an id of 32 letters.
        for (char c : hash.first(16).toHex())
            id += QChar('a' + QByteArray(1, c).toInt(nullptr, 16));
        QCOMPARE(id, dv::browserhosts::kChromiumExtensionId);
        // Searches for the exact text, including the single quotes, so the line in the script has
        // to keep this form.
        QVERIFY(contents(ext + "common.js")
                    .contains("HOST: '" + dv::browserhosts::kHostName.toUtf8() + "'"));
        // The extension talks to the host alone, so its manifest must not ask for access to web
        // sites under this key.
        QVERIFY(!m.contains("host_permissions"));
    }
};

// The tests need an event loop for the processes but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestNativeHost)
#include "tst_nativehost.moc"
