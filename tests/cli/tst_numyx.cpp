/*
 * Runs the numyx command line program as a child process and checks its exit codes, its output and
 * the files it leaves behind. A Client gives a test private store and settings folders; calling it
 * runs one command and returns a Run, so a test is a series of separate processes that share state
 * only through files. The upload tests add a RecordingServer, whose request log is compared with
 * the words the archive still lists as unsent. The kill, interrupt and concurrent-add tests start
 * numyx through QProcess directly, because they must act while it runs. The binaries are found
 * through DV_BIN_DIR, and one test also reads shipped data below DV_SOURCE_DIR.
 */
#include "platform/registry/Registry.h"
#include "platform/xml/XmlStore.h"
#include "support/FileSizeLimit.h"
#include "support/UploadFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

// Outcome of one finished command. code is the exit code, or -1 when the process crashed or no
// terminal could be set up, so that neither case can match the 0, 1 or 2 the tests expect.
struct Run {
    int code;
    QByteArray out;
    QByteArray err;
};

// numyx and its library copied into a folder of their own (where the stores live), with
// the settings in another.
struct Client {
    // Both folders are deleted with the Client, so paths returned by file() and anything numyx
    // stored are valid only while it lives.
    QTemporaryDir dir;
    QTemporaryDir config;
    Client() {
        // DV_BIN_DIR has to name the folder with the built binaries. The library is copied beside
        // the program because the stores are created in the library's folder; running the built
        // copy in place would leave archives there and let tests see each other's words.
        const QString bin = qEnvironmentVariable("DV_BIN_DIR");
        QFile::copy(bin + "/numyx", dir.filePath("numyx"));
        QFile::copy(bin + "/libombrel.so", dir.filePath("libombrel.so"));
        // Sets the owner's bits explicitly: without the execute bit QProcess could not start the
        // copy.
        QFile::setPermissions(dir.filePath("numyx"),
                              QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        // This changes the environment of the test process itself, and children started later
        // inherit it. With two Clients alive the one built last therefore decides the settings
        // folder for both; their store folders stay separate.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    // Runs numyx with standard error on a pseudo-terminal: err is what reached it.
    Run onTerminal(const QStringList& args) const {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return {-1, {}, {}};
        // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
        const QByteArray slave = ptsname(master);
        // Held open here too, so that what the child wrote stays readable after it exits.
        const int held = open(slave.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QProcess p;
        // Runs in the child after QProcess has set up its pipes and before numyx is executed, so
        // the dup2 replaces the standard error pipe while standard output still goes to QProcess.
        // The name is captured by value.
        p.setChildProcessModifier([slave] {
            const int fd = open(slave.constData(), O_RDWR | O_NOCTTY);
            dup2(fd, STDERR_FILENO);
        });
        p.start(dir.filePath("numyx"), args);
        p.waitForFinished(120000);
        QByteArray err;
        // As the other end is still held open here, the terminal never reports a hang-up, and a
        // blocking read would wait forever once the output is used up. Non-blocking, that read
        // returns -1 instead and ends the loop below.
        fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            err.append(buffer, n);
        // Closed only after the loop, since closing it earlier could discard output not yet read.
        close(held);
        close(master);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), err};
    }
    // Runs one command to its end and collects both streams. Input is passed whole, and the write
    // channel is closed even when it is empty, so that a command reading standard input sees its
    // end instead of waiting for more.
    Run operator()(const QStringList& args, const QByteArray& input = {}) const {
        QProcess p;
        p.start(dir.filePath("numyx"), args);
        p.waitForStarted();
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
    // Writes a file into the store folder and returns its full path, replacing a file of that
    // name. It is opened without text translation, so "\r\n" in the content reaches numyx as
    // exactly those two bytes; the file is closed on return, before any command can read it.
    QString file(const QString& name, const QByteArray& content) const {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }
};

// An archive file of `count` pending words PREFIX0... written straight to the folder.
void writePendingArchive(const QString& folder, const QString& prefix, int count) {
    // The words are put into the XML without escaping, so the prefix must hold no markup or quote
    // characters. Sent="0" makes each record pending. For prefix "w" and count 3 the words are w0,
    // w1 and w2, in that order, which the upload tests rely on when they compare request order.
    QByteArray text = "<root xmlns=\"Schema.xml\">\n";
    for (int i = 0; i < count; ++i)
        text += "<Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"0\" Word=\"" +
                (prefix + QString::number(i)).toUtf8() + "\" Note=\"\"/>\n";
    QFile f(folder + "/Gematria.xml");
    // QVERIFY returns from this helper only: the test is recorded as failed, but the caller goes
    // on with its next line.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text + "</root>\n");
}

// The word of each upload request the server saw, in order.
QStringList requestedWords(const RecordingServer& server) {
    // Cuts the text between "word=" and the next '&'. From "GET
    // /gematria/upload.asp?word=w12&value=1..." it takes "w12". Nothing is percent-decoded, so the
    // result equals the archive's word only for words that need no escaping, such as w12; "a b"
    // would come back as "a%20b". Each line has to contain "word=".
    QStringList out;
    for (const QString& line : server.lines()) {
        const qsizetype from = line.indexOf("word=") + 5;
        out << line.mid(from, line.indexOf('&', from) - from);
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and calls a slot ending in _data first to get the rows
// for the slot of the same name. The tests build their own Client, so each starts with an empty
// store folder.
class TestNumyx : public QObject {
    Q_OBJECT
private slots:
    // The expected sums follow from the GoN letters, which fall by one from A = 13 to Z = -12,
    // whatever the case. Hello is 6 + 9 + 2 + 2 - 1 = 18, ABC is 13 + 12 + 11 = 36, and AZ is 13 -
    // 12 = 1. An empty text gives 0.
    void value_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("arguments") << QStringList{"value", "Hello", "ABC", ""} << QByteArray()
                                   << QByteArray("18\n36\n0\n");
        // Covers the line ends: a carriage return adds nothing, an empty line still gets its own
        // 0, and the last line counts although no newline follows it.
        QTest::newRow("stdin lines") << QStringList{"value"} << QByteArray("Hello\r\nZz\n\nAZ")
                                     << QByteArray("18\n-24\n0\n1\n");
        QTest::newRow("invalid UTF-8 and NUL") << QStringList{"value"}
                                               << QByteArray("\xff\xfe"
                                                             "A\0B\n",
                                                             6)
                                               << QByteArray("25\n");
        // Naming GoN has to give the same 18 as leaving the cypher out, which shows that GoN is
        // the default.
        QTest::newRow("explicit GoN") << QStringList{"value", "--cypher", "GoN", "Hello"}
                                      << QByteArray() << QByteArray("18\n");
    }
    void value() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, out);
        Client numyx;
        const Run r = numyx(args, input);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, out);
        // Only the store it uses was opened, in the library's folder.
        QVERIFY(!QFile::exists(numyx.dir.filePath("Gematria.xml")));
        // Looking at the folder before the archive command matters, because listing the archive is
        // what creates Gematria.xml.
        QVERIFY(QFile::exists(numyx.dir.filePath("CypherDB.xml")));
        QVERIFY(numyx({"archive", "list"}).code == 0);
        QVERIFY(QFile::exists(numyx.dir.filePath("Gematria.xml")));
    }

    void valueUnderEveryCypher() {
        Client numyx;
        // Heb gives A = 1 and b = -2, so "Ab" is -1 and "B" is -2: the letter's case in the cypher
        // file does not matter. The second cypher knows only A, so it gives 7 and 0.
        QCOMPARE(numyx({"cyphers", "import", numyx.file("heb.txt", "A,1\nb,-2\n"), "Heb"}).code, 0);
        QCOMPARE(numyx({"cyphers", "import", numyx.file("tab.txt", "A,7\n"), "a\tb"}).code, 0);
        const Run r = numyx({"value", "--all", "Ab", "B"});
        QCOMPARE(r.code, 0);
        // One block per text, separated by an empty line, with GoN ahead of the stored cyphers.
        // The tab in the name "a\tb" is printed as a backslash and a t, so that it can't be taken
        // for the separator between name and value.
        QCOMPARE(r.out, QByteArray("GoN\t25\nHeb\t-1\na\\tb\t7\n\nGoN\t12\nHeb\t-2\na\\tb\t0\n"));
        // Only GoN without stored cyphers; --all takes texts, not a cypher or lines.
        Client empty;
        QCOMPARE(empty({"value", "--all", "Ab"}).out, QByteArray("GoN\t25\n"));
        QCOMPARE(empty({"value", "--all", "--cypher", "GoN", "Ab"}).code, 2);
        QCOMPARE(empty({"value", "--all"}, "Ab\n").code, 2);
    }

    void bulkAcrossBufferBoundaries() {
        Client numyx;
        QByteArray input;
        // 1.8 million bytes of input, so lines are bound to straddle the edges of any ordinary
        // read buffer. A line cut in two would show: "He" is 15 and "llo" is 3, not one 18.
        for (int i = 0; i < 300000; ++i)
            input += "Hello\n";
        const Run r = numyx({"value"}, input);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count("18\n"), 300000);
        // Each answer "18\n" takes three bytes. With 300000 of them counted above, this exact size
        // leaves no room for any other output.
        QCOMPARE(r.out.size(), 300000 * 3);
    }

    void cyphers() {
        Client numyx;
        const QString txt = numyx.file("heb.txt", "A,1\r\nb,-2\r\n");
        QCOMPARE(numyx({"cyphers", "import", txt, "Heb"}).code, 0);
        // The built-in GoN is not listed, although its name is taken, as the duplicate check below
        // shows.
        QCOMPARE(numyx({"cyphers", "list"}).out, QByteArray("Heb\n"));
        // A is 1, b is -2 and c is not in the cypher, so it adds 0: "Abc" gives -1.
        QCOMPARE(numyx({"value", "--cypher", "Heb", "Abc", "B"}).out, QByteArray("-1\n-2\n"));
        QCOMPARE(numyx({"cyphers", "export", "Heb"}).out, QByteArray("A,1\r\nb,-2\r\n"));
        // The file form is compared byte for byte and differs from standard output: each line
        // there ends in "\r\r\n", one carriage return more.
        QCOMPARE(numyx({"cyphers", "export", "Heb", numyx.dir.filePath("out.txt")}).code, 0);
        QCOMPARE(ArchiveFixture::read(numyx.dir.filePath("out.txt")),
                 QByteArray("A,1\r\r\nb,-2\r\r\n"));
        for (const QString& taken : {QStringLiteral("GoN"), QStringLiteral("Heb")}) {
            const Run dup = numyx({"cyphers", "import", txt, taken});
            QCOMPARE(dup.code, 1);
            QVERIFY(dup.err.contains("This name already exists within the database"));
        }
        // A name with both quote characters is found and removed like any other.
        QCOMPARE(numyx({"cyphers", "import", txt, "it's \"q\""}).code, 0);
        QCOMPARE(numyx({"cyphers", "remove", "it's \"q\""}).code, 0);
        const Run missing = numyx({"cyphers", "import", numyx.dir.filePath("none.txt"), "X"});
        QCOMPARE(missing.code, 1);
        QVERIFY(missing.err.contains("Import Error: Unable to open the selected import file!"));
        // An unknown cypher fails with code 1. Code 2 is kept for a wrong command line, and this
        // one is well formed.
        QCOMPARE(numyx({"value", "--cypher", "Nope", "x"}).code, 1);
        QCOMPARE(numyx({"cyphers", "remove", "Heb"}).code, 0);
        QCOMPARE(numyx({"cyphers", "list"}).out, QByteArray());
        // Removing it a second time must fail: a name that isn't there is an error, not a silent
        // success.
        QCOMPARE(numyx({"cyphers", "remove", "Heb"}).code, 1);
    }

    // Letters beyond A-Z count only with CountAllLetters set to True; off, nothing changed.
    void countAllLetters() {
        Client numyx;
        const QString hebrew = numyx.file("hebrew.txt", "א,1\nב,2\nג,3\nד,4\nה,5\n");
        // The notice goes to standard error and the import still succeeds, so a script that checks
        // only the exit code is not stopped by it.
        const Run imported = numyx({"cyphers", "import", hebrew, "Hebrew"});
        QCOMPARE(imported.code, 0);
        QCOMPARE(imported.err, QByteArray("The cypher \"Hebrew\" holds letters beyond A-Z: they "
                                          "count only with the setting CountAllLetters set to "
                                          "True.\n"));
        QCOMPARE(numyx({"prefs", "get", "CountAllLetters"}).out, QByteArray("False\n"));
        QCOMPARE(numyx({"value", "--cypher", "Hebrew", "אבגדה"}).out, QByteArray("0\n"));
        // With the setting off, é is skipped: 11 + 13 + 8 = 32. Punctuation and the space add
        // nothing either way, so the second text is 18 - 2 = 16 both here and below.
        QCOMPARE(numyx({"value", "café", "Hello, World!"}).out, QByteArray("32\n16\n"));

        QCOMPARE(numyx({"prefs", "set", "CountAllLetters", "True"}).code, 0);
        QCOMPARE(numyx({"prefs", "get", "CountAllLetters"}).out, QByteArray("True\n"));
        // All five letters count now: 1 + 2 + 3 + 4 + 5 = 15.
        QCOMPARE(numyx({"value", "--cypher", "Hebrew", "אבגדה"}).out, QByteArray("15\n"));
        // é now counts as E, which is 9 in GoN, so 32 becomes 41.
        QCOMPARE(numyx({"value", "café", "Hello, World!"}).out, QByteArray("41\n16\n"));
        // The shipped cypher, imported with the setting on: no notice.
        const Run standard =
            numyx({"cyphers", "import",
                   qEnvironmentVariable("DV_SOURCE_DIR") + "/data/cyphers/Hebrew Standard.txt",
                   "Standard"});
        QCOMPARE(standard.code, 0);
        QCOMPARE(standard.err, QByteArray());
        // The first word is 1 + 40 + 400 = 441. The second is 300 + 30 + 6 + 40 = 376, so its
        // vowel points add nothing and the final form of the last letter counts as 40. Latin
        // letters are not in this cypher and give 0.
        QCOMPARE(numyx({"value", "--cypher", "Standard"}, "אמת\nשָׁלוֹם\r\nabc\n").out,
                 QByteArray("441\n376\n0\n"));
        QCOMPARE(numyx({"archive", "add", "אמת", "--cypher", "Standard"}).out, QByteArray("441\n"));
        QCOMPARE(numyx({"archive", "list", "--value", "441"}).out,
                 QByteArray("אמת\t0\t\t441\tStandard\n"));

        // Only "True" turns it on.
        QCOMPARE(numyx({"prefs", "set", "CountAllLetters", "true"}).code, 0);
        QCOMPARE(numyx({"value", "--cypher", "Standard", "אמת", "café"}).out, QByteArray("0\n0\n"));
    }

    void archive() {
        Client numyx;
        // The note holds a real tab and one backslash at its end. The list below shows them as
        // "\t" and "\\", which keeps the tab-separated fields apart and lets the original text be
        // recovered.
        const Run added = numyx({"archive", "add", "Hello", "--note", "tab\there\\"});
        QCOMPARE(added.code, 0);
        QCOMPARE(added.out, QByteArray("18\n"));
        const Run dup = numyx({"archive", "add", "Hello"});
        QCOMPARE(dup.code, 1);
        QVERIFY(dup.err.contains("Probably there is a duplicate value!"));
        numyx.file("two.txt", "A,1\n");
        QCOMPARE(numyx({"cyphers", "import", numyx.dir.filePath("two.txt"), "One"}).code, 0);
        // The same word is accepted under another cypher, so a duplicate means word and cypher
        // together. Cypher One knows only A, hence the value 0.
        QCOMPARE(numyx({"archive", "add", "Hello", "--cypher", "One"}).out, QByteArray("0\n"));
        QCOMPARE(numyx({"archive", "add", "two\nlines"}).code, 0);
        // The fields are word, sent flag, note, value and cypher. The line feed in the third word
        // is printed as "\n" so that a record stays on one line; its value is -16 for "two" plus
        // 11 for "lines", which is -5.
        QCOMPARE(numyx({"archive", "list"}).out,
                 QByteArray("Hello\t0\ttab\\there\\\\\t18\tGoN\nHello\t0\t\t0\tOne\ntwo\\nlines\t0"
                            "\t\t-5\tGoN\n"));
        QCOMPARE(numyx({"archive", "list", "--value", "18"}).out,
                 QByteArray("Hello\t0\ttab\\there\\\\\t18\tGoN\n"));
        const QString exported = numyx.dir.filePath("hello.xml");
        QCOMPARE(numyx({"archive", "export", "Hello", exported}).code, 0);
        QVERIFY(ArchiveFixture::read(exported).startsWith(
            "<Object Cypher=\"GoN\" NumericEquivalent=\"18\""));
        // Removed first because importing it while it is still stored would not prove that the
        // exported file brings the record back.
        QCOMPARE(numyx({"archive", "remove", "Hello"}).code, 0);
        QCOMPARE(numyx({"archive", "list", "--value", "18"}).out, QByteArray());
        QCOMPARE(numyx({"archive", "import", exported}).code, 0);
        QCOMPARE(numyx({"archive", "list", "--value", "18"}).out.count('\n'), 1);
        const Run bad = numyx({"archive", "import", numyx.file("bad.xml", "not xml")});
        QCOMPARE(bad.code, 1);
        QVERIFY(bad.err.contains("Parse Error: Error: "));
        QCOMPARE(numyx({"archive", "remove", "absent"}).code, 1);
    }

    void uploadAndPreferences() {
        Client numyx;
        RecordingServer server("ok", numyx.dir.filePath("requests.log"));
        // These are the values that apply before anything was set, so they must be read ahead of
        // the prefs set commands.
        QCOMPARE(numyx({"prefs", "get", "Server"}).out, QByteArray("http://localhost/\n"));
        QCOMPARE(numyx({"prefs", "get", "Page"}).out, QByteArray("gematria/upload.asp\n"));
        QCOMPARE(numyx({"prefs", "get", "UploadImmediate"}).out, QByteArray("False\n"));
        QCOMPARE(numyx({"archive", "add", "a b"}).code, 0);
        // Unreachable: the word stays pending.
        const Run offline = numyx({"upload"});
        QCOMPARE(offline.code, 1);
        QCOMPARE(numyx({"archive", "list", "--unsent"}).out.count('\n'), 1);
        QCOMPARE(numyx({"prefs", "set", "Server", server.url()}).code, 0);
        const Run sent = numyx({"upload"});
        QCOMPARE(sent.code, 0);
        QCOMPARE(sent.out, QByteArray("1 sent, 0 refused by the server, 0 pending\n"));
        // The space is sent as %20, the value is 13 + 12 = 25, and the empty note is still passed
        // as a parameter.
        QCOMPARE(
            server.lines(),
            QStringList{"GET /gematria/upload.asp?word=a%20b&value=25&cypher=GoN&note= HTTP/1.1"});
        QCOMPARE(numyx({"archive", "list", "--unsent"}).out, QByteArray());
        // Immediate upload sends each added word at once.
        QCOMPARE(numyx({"prefs", "set", "UploadImmediate", "True"}).code, 0);
        QCOMPARE(numyx({"archive", "add", "next"}).code, 0);
        // Two in total: "a b" from the run before and "next" now. A third line would mean that a
        // word already marked was sent again.
        QCOMPARE(server.lines().size(), 2);
        // Naming the server again marks every word for sending again.
        QCOMPARE(numyx({"prefs", "set", "Server", server.url()}).code, 0);
        QCOMPARE(numyx({"archive", "list", "--unsent"}).out.count('\n'), 2);
        // In the request of this mode the word itself is the parameter name and its value follows:
        // "next" is 0 + 9 - 10 - 6 = -7.
        QCOMPARE(numyx({"upload", "--maintenance"}).code, 0);
        QCOMPARE(server.lines().last(),
                 QStringLiteral("GET /gematria/upload.asp?next=-7 HTTP/1.1"));
    }

    // A run that stops early counts every pending word, and says why.
    void uploadThatStops() {
        Client numyx;
        for (const char* w : {"a", "b", "c", "d", "e"})
            QCOMPARE(numyx({"archive", "add", w}).code, 0);
        // A closed port refuses the connection, so the failure comes at once and does not depend
        // on what else runs on the machine.
        QCOMPARE(numyx({"prefs", "set", "Server",
                        QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())})
                     .code,
                 0);
        const Run offline = numyx({"upload"});
        QCOMPARE(offline.code, 1);
        // All five words have to be counted as pending, not just the one whose request failed.
        QCOMPARE(offline.out, QByteArray("0 sent, 0 refused by the server, 5 pending\n"));
        QVERIFY(offline.err.contains("5 words stay pending"));
        // Guards the reason given: the message must carry the real network error, not the text for
        // the absence of one.
        QVERIFY(!offline.err.contains("No error"));
    }

    // numyx upload killed at random points: no word is ever marked without the server's
    // answer, the words sent again stay within one unsynced group (and the word in
    // flight), and a last run sends every remaining word once.
    void killedUploadsLoseNoMark() {
        Client numyx;
        RecordingServer server("200", numyx.dir.filePath("requests.log"));
        // Enough words for several kills to land in the middle of a run: a round waits for at most
        // 150 further requests.
        constexpr int kWords = 400;
        writePendingArchive(numyx.dir.path(), "w", kWords);
        QCOMPARE(numyx({"prefs", "set", "Server", server.url()}).code, 0);
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        // Bounded by rounds and by time, so a slow machine does fewer kills instead of running on.
        // The loop also ends once 400 requests were seen; repeated words count among them, so some
        // words may still be pending then, and the final run deals with those.
        for (int round = 0; round < 12 && clock.elapsed() < 60000; ++round) {
            const int seen = int(server.lines().size());
            if (seen >= kWords)
                break;
            // Between 1 and 150 requests beyond those already logged. With 90 seen, the kill comes
            // when the log holds some number from 91 to 240.
            const int target = seen + 1 + int(QRandomGenerator::global()->bounded(150));
            QProcess upload;
            upload.start(numyx.dir.filePath("numyx"), {"upload"});
            QVERIFY(upload.waitForStarted());
            // The second condition ends the wait when numyx finishes before the target is reached,
            // which happens when few words are left.
            QTRY_VERIFY_WITH_TIMEOUT(
                server.lines().size() >= target || upload.state() == QProcess::NotRunning, 30000);
            // On Unix this is SIGKILL, which a process can't catch, so numyx gets no chance to
            // save or fold anything. A run that had already ended is counted in kills as well;
            // that only loosens the upper bound checked at the end.
            upload.kill();
            upload.waitForFinished();
            ++kills;

            const QStringList requested = requestedWords(server);
            const QSet<QString> asked(requested.begin(), requested.end());
            QSet<QString> unsent;
            // A fresh process reads the store as the killed one left it. The output ends in a
            // newline, so split yields an empty last piece, which is skipped.
            for (const QByteArray& row : numyx({"archive", "list", "--unsent"}).out.split('\n'))
                if (!row.isEmpty())
                    unsent << QString::fromUtf8(row.split('\t').first());
            int marked = 0, askedUnmarked = 0;
            // Sorts the words by two facts, marked and asked for. Marked without a request is a
            // lost word and fails at once; requested but unmarked will be sent again and is
            // counted; neither means its turn has not come.
            for (int i = 0; i < kWords; ++i) {
                const QString w = QStringLiteral("w%1").arg(i);
                if (!unsent.contains(w)) {
                    ++marked;
                    QVERIFY2(asked.contains(w), qPrintable(w + " marked without an answer"));
                } else if (asked.contains(w)) {
                    ++askedUnmarked;
                }
            }
            QVERIFY2(askedUnmarked <= xml::kJournalGroup + 1,
                     qPrintable(QStringLiteral("%1 sent words unmarked").arg(askedUnmarked)));
        }
        // Without this the test could pass with the loop body never having reached a kill.
        QVERIFY(kills > 0);

        QStringList pending;
        for (const QByteArray& row : numyx({"archive", "list", "--unsent"}).out.split('\n'))
            if (!row.isEmpty())
                pending << QString::fromUtf8(row.split('\t').first());
        const int before = int(server.lines().size());
        const Run last = numyx({"upload"});
        QCOMPARE(last.code, 0);
        // Compares only the requests of the last run, in order, with what was pending before it.
        // Equality rules out a skipped word, a repeated one and one sent although it was marked.
        QCOMPARE(requestedWords(server).mid(before), pending);
        QCOMPARE(numyx({"archive", "list", "--unsent"}).out, QByteArray());
        const QStringList all = requestedWords(server);
        // The set drops repeats, so over all runs each of the 400 words reached the server at
        // least once.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), kWords);
        // The surplus over 400 is the number of repeated requests. Each kill may cause at most one
        // group plus the word in flight, so three kills allow 3 * (kJournalGroup + 1).
        QVERIFY(all.size() - kWords <= kills * (xml::kJournalGroup + 1));
    }

    // Ctrl+C stops the run after the word in flight: the words sent are marked, the rest
    // stays pending, and the exit status says so.
    void interruptStopsCleanly() {
        Client numyx;
        RecordingServer server("pause", numyx.dir.filePath("requests.log"));
        writePendingArchive(numyx.dir.path(), "w", 200);
        QCOMPARE(numyx({"prefs", "set", "Server", server.url()}).code, 0);
        QProcess upload;
        upload.start(numyx.dir.filePath("numyx"), {"upload"});
        QVERIFY(upload.waitForStarted());
        // Waits until five requests are logged, so that the signal arrives in the middle of the
        // run and not during start-up.
        QTRY_VERIFY_WITH_TIMEOUT(server.lines().size() >= 5, 30000);
        ::kill(pid_t(upload.processId()), SIGINT);
        QVERIFY(upload.waitForFinished(30000));
        // A process ended by the signal's default action would be reported as a crash; a normal
        // exit shows that numyx handles it.
        QCOMPARE(upload.exitStatus(), QProcess::NormalExit);
        QCOMPARE(upload.exitCode(), 1);
        // Read after numyx has ended, when the count can't grow any more. Fewer than 200 proves
        // that the run really stopped early.
        const int requested = int(server.lines().size());
        QVERIFY(requested < 200);
        QVERIFY(upload.readAllStandardOutput().endsWith(QStringLiteral(" pending\n").toUtf8()));
        QVERIFY(upload.readAllStandardError().contains("cancelled"));
        // Exact, not a bound: if 7 words were requested, 193 must be pending. The word in flight
        // therefore has to be finished and marked before numyx exits.
        QCOMPARE(int(numyx({"archive", "list", "--unsent"}).out.count('\n')), 200 - requested);
    }

    // Another process adds words while a run goes on: they are all kept, none is sent or
    // marked by that run, and every word the run had is marked once.
    void addsDuringAnUploadLoseNothing() {
        Client numyx;
        RecordingServer server("pause", numyx.dir.filePath("requests.log"));
        constexpr int kWords = 150;
        writePendingArchive(numyx.dir.path(), "w", kWords);
        QCOMPARE(numyx({"prefs", "set", "Server", server.url()}).code, 0);
        QProcess upload;
        upload.start(numyx.dir.filePath("numyx"), {"upload"});
        QVERIFY(upload.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.lines().size() >= 5, 30000);
        // Each add is a process of its own that changes the archive the upload is working on.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(numyx({"archive", "add", QStringLiteral("new%1").arg(i)}).code, 0);
        // Confirms that the upload was still running after the last add; otherwise the two would
        // not have overlapped and the checks below would prove nothing.
        QVERIFY(upload.state() == QProcess::Running);
        QVERIFY(upload.waitForFinished(60000));
        QCOMPARE(upload.exitCode(), 0);

        QStringList expected;
        for (int i = 0; i < kWords; ++i)
            expected << QStringLiteral("w%1").arg(i);
        // The whole request log must be w0 to w149 in order, which excludes both a repeated word
        // and any of the new ones.
        QCOMPARE(requestedWords(server), expected);
        QStringList unsent;
        for (const QByteArray& row : numyx({"archive", "list", "--unsent"}).out.split('\n'))
            if (!row.isEmpty())
                unsent << QString::fromUtf8(row.split('\t').first());
        QStringList added;
        for (int i = 0; i < 8; ++i)
            added << QStringLiteral("new%1").arg(i);
        // Only the eight new words may be pending, in the order they were added. A missing one
        // would mean that the upload wrote back an archive it had read before the add.
        QCOMPARE(unsent, added);
    }

    // Where the user waits, a progress line is drawn on a terminal, and cleared at the end;
    // a pipe or a log gets none.
    void progressOnlyOnATerminal_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QByteArray>("line");
        // "\r" returns to the start of the line and "\x1b[K" erases from there to its end, so a
        // shorter text leaves nothing of a longer one behind.
        QTest::newRow("upload, terminal")
            << "upload" << true << QByteArray("\ruploading: 3 of 3 words sent\x1b[K");
        QTest::newRow("upload, pipe") << "upload" << false << QByteArray();
        QTest::newRow("import, terminal")
            << "import" << true << QByteArray("\rimporting big.xml (2.0 MB): 0 s\x1b[K");
        QTest::newRow("import, pipe") << "import" << false << QByteArray();
    }
    void progressOnlyOnATerminal() {
        QFETCH(QString, command);
        QFETCH(bool, terminal);
        QFETCH(QByteArray, line);
        Client numyx;
        RecordingServer server("ok", numyx.dir.filePath("requests.log"));
        QStringList args;
        if (command == "upload") {
            for (const char* w : {"a", "b", "c"})
                QCOMPARE(numyx({"archive", "add", w}).code, 0);
            QCOMPARE(numyx({"prefs", "set", "Server", server.url()}).code, 0);
            args = {"upload"};
        } else {
            // A record whose note makes the file large enough to wait for.
            const QByteArray head =
                "<Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"0\" Word=\"big\" Note=\"";
            const QByteArray tail = "\"/>";
            // The filler is what remains after head and tail, which makes the file exactly 2 MiB.
            // The expected line names that size as "2.0 MB", so changing it here means changing
            // the row as well.
            args = {"archive", "import",
                    numyx.file("big.xml",
                               head + QByteArray(2 * 1024 * 1024 - head.size() - tail.size(), 'n') +
                                   tail)};
            QCOMPARE(QFileInfo(args.last()).size(), 2 * 1024 * 1024);
        }
        const Run r = terminal ? numyx.onTerminal(args) : numyx(args);
        QCOMPARE(r.code, 0);
        if (!terminal) {
            // With a pipe standard error must be completely empty, not merely free of the progress
            // line.
            QCOMPARE(r.err, QByteArray());
            return;
        }
        QVERIFY2(r.err.contains(line), r.err.constData());
        // The last thing written clears the line, so that the shell's prompt starts on an empty
        // one.
        QVERIFY2(r.err.endsWith("\r\x1b[K"), r.err.constData());
    }

    // Control characters are escaped, so that no word reaches the terminal as an escape
    // sequence; the fields stay one line each.
    void listEscapesControlCharacters() {
        Client numyx;
        // DEL and the C1 controls are XML characters, so the archive keeps them; the C0
        // controls other than tab and line ends are refused before they reach it.
        const QString word = QString::fromUtf8("\x7f[2J\xc2\x9b"
                                               "31m");
        // The word holds DEL and U+009B, which some terminals take as the start of an escape
        // sequence. Its literal is split before "31m" because a hex escape takes all hex digits
        // that follow, and 3 and 1 would become part of it.
        QCOMPARE(numyx({"archive", "add", word, "--note", "b\tc"}).code, 0);
        QCOMPARE(numyx({"archive", "add", "esc\x1b", "--note", "x"}).code, 1);
        const QByteArray list = numyx({"archive", "list"}).out;
        QVERIFY2(list.startsWith("\\u007F[2J\\u009B31m\t0\tb\\tc\t"), list);
        // Checks single bytes, as unsigned: where char is signed, the bytes of non-ASCII
        // characters are negative and would fail the comparison.
        for (char c : list)
            QVERIFY(uchar(c) >= 0x20 || c == '\t' || c == '\n');
        // Needed besides the loop, since both UTF-8 bytes of U+009B are above 0x20 and would pass
        // there.
        QVERIFY(!list.contains("\xc2\x9b"));
    }

    // Export fails whenever the file was not written, even when a file is there.
    void exportThatCannotBeWritten_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("full");
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("missing folder") << "no/such/x.xml" << false;
        QTest::newRow("full disk over an old file") << "old.xml" << true;
    }
    void exportThatCannotBeWritten() {
        // The targets are relative to the client's folder. "folder" is an existing directory, the
        // second one lacks its parent, and "old.xml" is a file that could be opened but not
        // filled.
        QFETCH(QString, target);
        QFETCH(bool, full);
        Client numyx;
        QCOMPARE(numyx({"archive", "add", "a long enough word to exceed the limit"}).code, 0);
        QVERIFY(QDir(numyx.dir.path()).mkdir("folder"));
        numyx.file("old.xml", "<old/>");
        const QString path = numyx.dir.filePath(target);
        Run r;
        {
            // The limit applies to this process too, so it is held in an inner scope and lifted
            // before the checks. r is declared outside to outlive it. The exported record is far
            // longer than 16 bytes, so the write is certain to hit the limit.
            std::optional<FileSizeLimit> limit;
            if (full)
                limit.emplace(16); // numyx inherits the limit and writes nothing larger
            r = numyx({"archive", "export", "a long enough word to exceed the limit", path});
        }
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("cannot write"));
        // The old content has to survive whole, so export may not empty the target before the new
        // data is complete.
        if (full)
            QCOMPARE(ArchiveFixture::read(path), QByteArray("<old/>"));
    }

    void registration() {
        Client numyx;
        QCOMPARE(numyx({"register"}).code, 0);
        reg::Key key;
        // The test reads the registry itself instead of trusting what numyx prints. The default
        // value of InprocServer32 has to be the library in this client's folder, in canonical
        // form, as the temporary folder may be reached through a link.
        QCOMPARE(reg::Key::open(reg::Root::ClassesRoot,
                                "CLSID\\{4647DAB5-5E45-4592-91B0-D0E7C20DC999}\\InprocServer32",
                                reg::Access::Read, &key),
                 reg::ERROR_SUCCESS);
        reg::Value v;
        key.queryValue("", &v);
        QCOMPARE(v.toString(), QFileInfo(numyx.dir.filePath("libombrel.so")).canonicalFilePath());
        QCOMPARE(numyx({"unregister"}).code, 0);
        // Opens the class key itself, not the subkey read above, so a class entry left behind
        // without its subkey would be noticed too.
        QCOMPARE(reg::Key::open(reg::Root::ClassesRoot,
                                "CLSID\\{4647DAB5-5E45-4592-91B0-D0E7C20DC999}", reg::Access::Read,
                                &key),
                 reg::ERROR_FILE_NOT_FOUND);

        QProcess regsvr;
        // The same registration through the separate tool, started from the build folder but given
        // the client's copy of the library.
        regsvr.start(qEnvironmentVariable("DV_BIN_DIR") + "/dodevavovo-regsvr",
                     {numyx.dir.filePath("libombrel.so")});
        QVERIFY(regsvr.waitForFinished());
        QCOMPARE(regsvr.exitCode(), 0);
        QVERIFY(regsvr.readAllStandardOutput().startsWith("DllRegisterServer succeeded"));
        // -q asks whether the browser's toolbar names a band of the library.
        const auto query = [&] {
            // Reuses the one QProcess, so each run has to be finished before the next start. Exit
            // code 0 means yes and 1 means no; -1 stands for a run that did not finish and matches
            // neither.
            regsvr.start(qEnvironmentVariable("DV_BIN_DIR") + "/dodevavovo-regsvr",
                         {"-q", numyx.dir.filePath("libombrel.so")});
            return regsvr.waitForFinished() ? regsvr.exitCode() : -1;
        };
        QCOMPARE(query(), 0);
        // With -s the tool prints nothing, so the exit code is the only sign of success here.
        regsvr.start(qEnvironmentVariable("DV_BIN_DIR") + "/dodevavovo-regsvr",
                     {"-u", "-s", numyx.dir.filePath("libombrel.so")});
        QVERIFY(regsvr.waitForFinished());
        QCOMPARE(regsvr.exitCode(), 0);
        QVERIFY(regsvr.readAllStandardOutput().isEmpty());
        QCOMPARE(query(), 1);
        // This client never created heb.txt, so the path names no file and registering it must
        // fail.
        regsvr.start(qEnvironmentVariable("DV_BIN_DIR") + "/dodevavovo-regsvr",
                     {numyx.dir.filePath("heb.txt")});
        QVERIFY(regsvr.waitForFinished());
        QCOMPARE(regsvr.exitCode(), 1);
    }

    // Separates the two kinds of failure: 2 for a command line numyx can't accept, 1 for a
    // well-formed command that can't be carried out, such as one naming a library that does not
    // exist.
    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("command help") << QStringList{"archive", "add", "--help"} << 0;
        QTest::newRow("version") << QStringList{"--version"} << 0;
        QTest::newRow("nothing") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
        QTest::newRow("unknown option") << QStringList{"value", "--bogus"} << 2;
        QTest::newRow("missing option value") << QStringList{"value", "--cypher"} << 2;
        QTest::newRow("too many") << QStringList{"archive", "remove", "a", "b"} << 2;
        QTest::newRow("unknown setting") << QStringList{"prefs", "get", "Colour"} << 2;
        QTest::newRow("bad value") << QStringList{"archive", "list", "--value", "x"} << 2;
        QTest::newRow("missing library")
            << QStringList{"--library", "/nonexistent.so", "value", "x"} << 1;
    }
    void usage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        Client numyx;
        const Run r = numyx(args);
        QCOMPARE(r.code, code);
        // Help and version go to standard output because they were asked for, while the usage text
        // after a mistake goes to standard error. A result of 1 has no text check.
        if (code == 0)
            QVERIFY(r.out.startsWith("usage: numyx") || r.out.startsWith("numyx 1.0.0"));
        if (code == 2)
            QVERIFY(r.err.contains("usage: numyx"));
    }

    // A change of numyx is folded into the file when numyx ends; a journal another program
    // left is folded by archive compact, and read by every command before that.
    void journalFoldedAtExitAndByCompact() {
        const Client numyx;
        writePendingArchive(numyx.dir.path(), "w", 3000);
        const QString archive = numyx.dir.filePath("Gematria.xml");
        const QString journal = xml::storeJournalPath(archive);
        QCOMPARE(numyx({"archive", "add", "added"}).code, 0);
        // The journal is gone and the word is in the main file, so the change was folded before
        // numyx exited and not left for a later command.
        QVERIFY(!QFile::exists(journal));
        QVERIFY(ArchiveFixture::read(archive).contains("Word=\"added\""));

        // Plays the other program: this object stays open in the test process and writes to the
        // same archive while numyx runs beside it.
        auto other = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
        QCOMPARE(other->OpenDatabase(numyx.dir.path()), com::S_OK);
        com::VariantBool added = 0;
        QCOMPARE(other->Add("elsewhere", 5, 0, "GoN", "", &added), com::S_OK);
        // The new word is in the journal only. These two checks make sure that the list below
        // can't find it by reading the main file alone.
        QVERIFY(QFile::exists(journal));
        QVERIFY(!ArchiveFixture::read(archive).contains("elsewhere"));
        // Add stores the value it is given, so 5 is no sum of letters; it merely lets --value pick
        // out this one record.
        QCOMPARE(numyx({"archive", "list", "--value", "5"}).out,
                 QByteArray("elsewhere\t0\t\t5\tGoN\n"));
        // Adds once more so that a journal surely exists for compact to fold, whatever the list
        // command did with the first one.
        QCOMPARE(other->Add("again", 6, 0, "GoN", "", &added), com::S_OK);
        QVERIFY(QFile::exists(journal));
        QCOMPARE(numyx({"archive", "compact"}).code, 0);
        QVERIFY(!QFile::exists(journal));
        QVERIFY(ArchiveFixture::read(archive).contains("Word=\"again\""));
        // The record must read the same from the main file as it would from the journal, fields
        // included.
        QCOMPARE(numyx({"archive", "list", "--value", "6"}).out,
                 QByteArray("again\t0\t\t6\tGoN\n"));
    }
};

// Creates a QCoreApplication, so the tests need no display, and the QTRY waits have an event loop
// to run.
QTEST_GUILESS_MAIN(TestNumyx)
#include "tst_numyx.moc"
