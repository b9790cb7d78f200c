// The server as a real process on SQLite.
#include "ServerFixture.h"
#include "UploadCases.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace dvtest;

namespace {

// How many connections the kernel holds for the TCP socket listening on the port until the
// server accepts them, as the kernel's socket diagnostics report it; -1 when none listens.
int listenQueueLength(int port) {
    // The answer comes over a netlink socket, because an ordinary socket call cannot ask about
    // another process's listener. SOCK_CLOEXEC keeps the descriptor out of any program started
    // while it is open.
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    // A netlink message is the header with its payload right behind it, so both sit in one struct
    // and go out in one send. The empty braces zero the fields not set below, which leaves the
    // request without a filter on address or port.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // NLM_F_DUMP asks for every matching socket instead of looking up one, so the request needs no
    // address and the loop below picks out the port. AF_INET limits the dump to IPv4 listeners.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // The field is a bit mask of TCP states. Without this restriction, accepted connections, which
    // have the same local port as their listener, would match too and overwrite the result with
    // their count of unsent bytes.
    message.request.idiag_states = 1u << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    int found = -1;
    // A failed or short send skips the reading and leaves the result at -1, the same answer as for
    // a port with no listener.
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == sizeof message) {
        // The bytes are read in place as netlink headers, so the buffer needs their alignment.
        alignas(nlmsghdr) char buffer[32768];
        // A dump can span several datagrams, each holding several messages. The outer loop
        // receives until the closing message arrives, the inner one walks the messages within one
        // datagram.
        for (bool done = false; !done;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            int left = int(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                // Neither of these two kinds carries a socket record, so the check must come
                // before the payload is read as one. An error ends the dump just as its regular
                // end does.
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                // The port arrives in network byte order. For a listener this field is the limit
                // of the queue, not how many wait in it now; that number is in idiag_rqueue.
                if (ntohs(m->id.idiag_sport) == port)
                    found = int(m->idiag_wqueue); // for a listener: the queue's length
            }
        }
    }
    close(fd);
    return found;
}

// Rows in the database file's staging table, read on a connection of the test's own; -1
// when it cannot be read.
qint64 stagedRows(const QString& file) {
    // The inner block makes the query and the connection handle go out of scope before
    // removeDatabase, which Qt requires: removing a connection still in use draws a warning and
    // leaves its queries unusable.
    qint64 rows = -1;
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "staged");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        // The count is taken only if opening, executing and fetching all succeed. Callers can thus
        // tell an empty table, 0, from an unreadable one, -1.
        if (db.open() && q.exec("SELECT COUNT(*) FROM staged_words") && q.next())
            rows = q.value(0).toLongLong();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("staged");
    return rows;
}

} // namespace

// Qt Test runs the private slots in order of declaration, initTestCase first and cleanupTestCase
// last, and calls a test once for each row of its _data slot. Tests mostly start a server of their
// own, so their counts begin at zero; requests and limits each keep one server across their rows.
class TestServer : public QObject {
    Q_OBJECT

private slots:
    // Runs before any test starts threads, since libcurl's global setup is not thread-safe in
    // every build.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void uploadsThroughTheClient() {
        ServerProcess server;
        QVERIFY(server.start());
        uploadThroughTheClient(server);
    }

    void searches() {
        ServerProcess server;
        QVERIFY(server.start());
        searchWords(server);
    }

    // The rows run in order against one server that keeps its words. Each accepted row must
    // therefore differ from the earlier ones in word, value, cypher or note, or it would be
    // counted on an existing row and the total would not rise by one.
    void requests_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<long>("status");
        QTest::addColumn<QString>("stored"); // word|value|cypher|note, or the 400's reason
        const QByteArray long1024(1024, 'a'), long1025(1025, 'a');
        // The query has to be split before it is decoded: %26 becomes an ampersand inside the word
        // and must not start a new parameter.
        QTest::newRow("toolbar form")
            << QByteArray("word=a%20b%26c&value=-7&cypher=GoN&note=n") << 200L << "a b&c|-7|GoN|n";
        // The short form is word=value with no parameter names. The encoded %3D belongs to the
        // word and only the bare sign separates, giving the word a=b and the value 12, with cypher
        // and note empty.
        QTest::newRow("maintenance form") << QByteArray("a%3Db=12") << 200L << "a=b|12||";
        QTest::newRow("plus is a blank")
            << QByteArray("word=a+b&value=1&cypher=&note=") << 200L << "a b|1||";
        // %E9 alone is not valid UTF-8, so it is expected to be read as Latin-1. The next row
        // sends the same letter as the UTF-8 pair %C3%A9 and must give the same word; only the
        // note keeps the two rows apart.
        QTest::newRow("Latin-1 bytes") << QByteArray("word=caf%E9&value=1&cypher=GoN&note=%FC")
                                       << 200L << "caf\u00e9|1|GoN|\u00fc";
        QTest::newRow("UTF-8") << QByteArray("word=caf%C3%A9&value=1&cypher=GoN&note=") << 200L
                               << "caf\u00e9|1|GoN|";
        // The two ends of the signed 32-bit range are accepted; the rows further down go one
        // beyond each and are refused.
        QTest::newRow("smallest value") << QByteArray("w=-2147483648") << 200L << "w|-2147483648||";
        QTest::newRow("largest value") << QByteArray("w=2147483647") << 200L << "w|2147483647||";
        QTest::newRow("1,024 characters")
            << "word=" + long1024 + "&value=1&cypher=GoN&note=" + long1024 << 200L
            << QString(long1024) + "|1|GoN|" + long1024;
        // Each of these letters takes two bytes in UTF-8, 2,048 in all, so the row passes only if
        // the limit counts characters and not bytes.
        QTest::newRow("1,024 characters beyond ASCII")
            << "word=" + QByteArray("%C3%A9").repeated(1024) + "&value=1&cypher=GoN&note=" << 200L
            << QString(1024, QChar(0xe9)) + "|1|GoN|";
        // Tab, line feed and carriage return are the only control characters below the blank that
        // XML 1.0 allows, so they are kept while the others are refused below.
        QTest::newRow("tab and line ends")
            << QByteArray("word=a&value=1&cypher=GoN&note=%09%0D%0A") << 200L << "a|1|GoN|\t\r\n";

        QTest::newRow("value with letters") << QByteArray("word=a&value=7x&cypher=GoN&note=")
                                            << 400L << "the value is not a decimal 32-bit integer";
        QTest::newRow("value too large")
            << QByteArray("a=2147483648") << 400L << "the value is not a decimal 32-bit integer";
        QTest::newRow("value too small")
            << QByteArray("a=-2147483649") << 400L << "the value is not a decimal 32-bit integer";
        // %20 is decoded first, so the value is a blank followed by 74, which a lenient number
        // parser would accept.
        QTest::newRow("value with a blank")
            << QByteArray("a=%2074") << 400L << "the value is not a decimal 32-bit integer";
        QTest::newRow("value in hex")
            << QByteArray("a=0x1F") << 400L << "the value is not a decimal 32-bit integer";
        QTest::newRow("empty value")
            << QByteArray("a=") << 400L << "the value is not a decimal 32-bit integer";
        QTest::newRow("no value") << QByteArray("word=a&cypher=GoN&note=") << 400L
                                  << "the value is missing";
        QTest::newRow("no word") << QByteArray("value=1&cypher=GoN&note=") << 400L
                                 << "the word is missing or empty";
        QTest::newRow("empty word") << QByteArray("word=&value=1&cypher=GoN&note=") << 400L
                                    << "the word is missing or empty";
        // The split at the sign leaves nothing on the left, so the word is empty although the
        // value 5 is fine.
        QTest::newRow("empty maintenance word")
            << QByteArray("=5") << 400L << "the word is missing or empty";
        QTest::newRow("no query") << QByteArray() << 400L << "the request carries no word";
        QTest::newRow("word too long") << "word=" + long1025 + "&value=1&cypher=GoN&note=" << 400L
                                       << "the word is longer than 1024 characters";
        QTest::newRow("note too long") << "word=a&value=1&cypher=GoN&note=" + long1025 << 400L
                                       << "the note is longer than 1024 characters";
        // One character more than the 256 allowed for a cypher, a lower limit than the 1,024 for
        // word and note.
        QTest::newRow("cypher too long")
            << "word=a&value=1&cypher=" + QByteArray(257, 'c') + "&note=" << 400L
            << "the cypher name is longer than 256 characters";
        // The last two are the UTF-8 forms of U+FFFE and U+FFFF, which are well encoded but still
        // not XML characters. The escapes stay as text here, so %00 does not cut the C string
        // short.
        for (const char* bad : {"%00", "%01", "%1F", "%EF%BF%BE", "%EF%BF%BF"})
            QTest::addRow("character %s", bad)
                << "word=a" + QByteArray(bad) + "&value=1&cypher=GoN&note=" << 400L
                << "the text holds a character that XML cannot hold";
        QTest::newRow("control in the note")
            << QByteArray("word=a&value=1&cypher=GoN&note=%0B") << 400L
            << "the text holds a character that XML cannot hold";
    }

    // Each refusal stores nothing; each acceptance stores exactly what was sent.
    void requests() {
        QFETCH(QByteArray, query);
        QFETCH(long, status);
        QFETCH(QString, stored);
        // Started by the first row and then kept. The flag is set only after a successful start,
        // because QVERIFY leaves the function on failure, so a later row tries again.
        if (!m_sharedStarted) {
            QVERIFY(m_shared.start());
            m_sharedStarted = true;
        }
        const Reply r = httpGet(m_shared.upload(query));
        QCOMPARE(r.status, status);
        // Results come newest first, so a limit of 1 fetches the word just uploaded.
        const QJsonArray words =
            json(httpGet(m_shared.url("/api/words?limit=1"))).value("words").toArray();
        const qint64 total = json(httpGet(m_shared.url("/api/stats"))).value("words").toInteger();
        if (status == 200) {
            const QJsonObject w = words.first().toObject();
            QCOMPARE(w.value("word").toString() + u'|' + QString::number(w.value("value").toInt()) +
                         u'|' + w.value("cypher").toString() + u'|' + w.value("note").toString(),
                     stored);
            // Compared with the total after the last accepted row, so a word stored by a refused
            // request in between would show up too. A failed comparison returns before the update,
            // and the rows after it then measure against the old total.
            QCOMPARE(total, m_stored + 1);
            m_stored = total;
        } else {
            QCOMPARE(r.body, stored.toUtf8() + '\n');
            QCOMPARE(total, m_stored);
        }
    }

    void limits_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QList<QByteArray>>("headers");
        QTest::addColumn<long>("status");
        const QByteArray word = "/gematria/upload.asp?word=w&value=1&x=";
        // The padding makes the path exactly 8,000 bytes. With the method, the version and the
        // line end the request line is 8,015 bytes, just under 8,192.
        QTest::newRow("request line under 8 KiB")
            << word + QByteArray(8000 - word.size(), 'a') << QList<QByteArray>{} << 200L;
        QTest::newRow("request line over 8 KiB")
            << word + QByteArray(8300, 'a') << QList<QByteArray>{} << 414L;
        // Each header takes about 6,000 bytes: two come to some 12,000 and fit in 16,384, while
        // the third brings them to some 18,000.
        const QList<QByteArray> big{"X-A: " + QByteArray(6000, 'a'),
                                    "X-B: " + QByteArray(6000, 'b')};
        QTest::newRow("headers under 16 KiB") << word << big << 200L;
        QTest::newRow("headers over 16 KiB")
            << word << big + QList<QByteArray>{"X-C: " + QByteArray(6000, 'c')} << 431L;
        QTest::newRow("unknown page")
            << QByteArray("/upload.asp?w=1") << QList<QByteArray>{} << 404L;
        QTest::newRow("health") << QByteArray("/healthz") << QList<QByteArray>{} << 200L;
        QTest::newRow("search with a bad value")
            << QByteArray("/api/words?value=x") << QList<QByteArray>{} << 400L;
        QTest::newRow("search with a bad limit")
            << QByteArray("/api/words?limit=0") << QList<QByteArray>{} << 400L;
    }

    void limits() {
        QFETCH(QByteArray, path);
        QFETCH(QList<QByteArray>, headers);
        QFETCH(long, status);
        // Function statics give all rows one server, started when the first row arrives. The
        // result of that start is kept, so if it fails every row fails at once without another
        // attempt.
        static ServerProcess server;
        static const bool started = server.start();
        QVERIFY(started);
        QCOMPARE(httpGet(server.url(path), headers).status, status);
    }

    void ratePerAddress() {
        ServerProcess server({"--rate", "5"});
        QVERIFY(server.start());
        // A burst of twice the rate passes, then the address gets the rate itself.
        QList<long> statuses;
        // One handle for the whole loop lets curl reuse its connection, which keeps the requests
        // close together in time.
        CURL* h = curl_easy_init();
        QElapsedTimer clock;
        clock.start();
        Reply refused;
        for (int i = 0; i < 30; ++i) {
            const Reply r = httpGet(h, server.url("/healthz"));
            statuses << r.status;
            if (r.status == 429)
                refused = r;
        }
        const double seconds = clock.elapsed() / 1000.0;
        curl_easy_cleanup(h);
        QVERIFY(statuses.count(200L) >= 10);
        // The upper bound grows with the time taken, so a slow machine does not fail the test.
        // After 0.4 s it is 10 for the burst, 2 earned at 5 a second, and 1 for rounding: 13.
        QVERIFY2(statuses.count(200L) <= 10 + int(seconds * 5) + 1,
                 qPrintable(QStringLiteral("%1 in %2 s").arg(statuses.count(200L)).arg(seconds)));
        QCOMPARE(statuses.count(200L) + statuses.count(429L), 30);
        QCOMPARE(statuses.mid(0, 10), QList<long>(10, 200L));
        // Needs at least one refusal, so the 30 requests must finish before the 20 beyond the
        // burst are earned back, which takes 4 s at this rate.
        QCOMPARE(refused.status, 429L);
        QVERIFY(refused.headers.contains("Retry-After: 1"));
    }

    void connectionCap() {
        // The long idle timeout keeps the server from closing the two held connections before the
        // third request is made.
        ServerProcess server({"--max-connections", "2", "--idle-timeout", "60"});
        QVERIFY(server.start());
        // Two kept-alive connections fill the server.
        QList<QTcpSocket*> held;
        for (int i = 0; i < 2; ++i) {
            // The test object is the parent, so a socket is still freed if a check below returns
            // early.
            auto* s = new QTcpSocket(this);
            s->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
            QVERIFY(s->waitForConnected(5000));
            s->write("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
            // The second condition covers bytes that have already arrived, since waitForReadyRead
            // reports only new ones.
            QVERIFY(QTest::qWaitFor([&] { return s->waitForReadyRead(100) || s->bytesAvailable(); },
                                    10000));
            // Connecting is not enough, as the kernel completes a connection before the server
            // accepts it. An answer proves that the server has taken it and counts it towards the
            // cap.
            QVERIFY(s->readAll().startsWith("HTTP/1.1 200"));
            held << s;
        }
        const Reply third = httpGet(server.url("/healthz"));
        QCOMPARE(third.status, 503L);
        QVERIFY(third.body.contains("too many connections"));
        qDeleteAll(held);
        // The server notices the closed sockets in its own time, so the request is repeated until
        // a place is free.
        QVERIFY(
            QTest::qWaitFor([&] { return httpGet(server.url("/healthz")).status == 200; }, 10000));
    }

    // Clients that connect at the same moment wait in the kernel's queue, as many as the
    // server serves at once, rather than being dropped and retried a second later.
    void listenQueue() {
        ServerProcess server;
        QVERIFY(server.start());
        // A result of -1, no listener found, fails here as well. The kernel cuts the queue to
        // net.core.somaxconn, so a machine with that setting below 64 fails whatever the server
        // asks for.
        QVERIFY2(listenQueueLength(server.port()) >= 64,
                 qPrintable(QString::number(listenQueueLength(server.port()))));
    }

    // A second server on a port in use refuses to start instead of sharing the port.
    void portInUse() {
        ServerProcess first;
        QVERIFY(first.start());
        ServerProcess second;
        QVERIFY(!second.start({"--listen", QStringLiteral("127.0.0.1:%1").arg(first.port())}));
        // The reason is checked as well, so a start that failed for some other cause does not
        // pass.
        QVERIFY2(second.log().contains("cannot listen on 127.0.0.1:"), second.log());
        QCOMPARE(httpGet(first.upload("taken=1")).status, 200L);
    }

    // Markup in a word or note reaches the page as text.
    void markupShownAsText() {
        ServerProcess server;
        QVERIFY(server.start());
        // The word decodes to a bold tag followed by the five characters of an ampersand entity.
        // The page must escape that ampersand again, giving &amp;amp;, or the reader would see a
        // bare ampersand instead of what was sent.
        QCOMPARE(httpGet(server.upload("word=%3Cb%3Ebold%3C%2Fb%3E%26amp%3B&value=74&cypher="
                                       "%22%3E%3Cimg&note=%3Cscript%3Ealert(1)%3C%2Fscript%3E"))
                     .status,
                 200L);
        const Reply page = httpGet(server.url("/?value=74"));
        QCOMPARE(page.status, 200L);
        QVERIFY(page.body.contains("&lt;b&gt;bold&lt;/b&gt;&amp;amp;"));
        QVERIFY(page.body.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
        QVERIFY(page.body.contains("&quot;&gt;&lt;img"));
        QVERIFY(!page.body.contains("<b>bold"));
        QVERIFY(!page.body.contains("<script"));
        QVERIFY(!page.body.contains("\"><img"));
        // The search texts too, and the links keep them inside their parameter.
        const Reply search = httpGet(server.url("/?word=%22%3E%3Cb%3Ex%26value%3D1"));
        QVERIFY(search.body.contains("value=\"&quot;&gt;&lt;b&gt;x&amp;value=1\""));
        QVERIFY(!search.body.contains("<b>x"));
        QVERIFY(page.headers.contains("Content-Security-Policy: default-src 'none'"));
    }

    void concurrentClients() {
        ServerProcess server;
        QVERIFY(server.start());
        constexpr int clients = 32, each = 25;
        std::atomic<int> ok{0}, unseen{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                // A curl handle must not be used by two threads at once, so each client has its
                // own.
                CURL* h = curl_easy_init();
                for (int i = 0; i < each; ++i) {
                    const QByteArray word =
                        "c" + QByteArray::number(c) + "w" + QByteArray::number(i);
                    const Reply r =
                        httpGet(h, server.upload("word=" + word + "&value=1&cypher=GoN&note="));
                    if (r.status != 200)
                        continue;
                    // The threads only count, and the checks follow the join, because a failing Qt
                    // Test macro would merely return from the lambda.
                    ++ok;
                    // Found by a search right after its answer, while others upload.
                    const Reply search = httpGet(h, server.url("/api/words?word=" + word));
                    // The search is by prefix, so c1w2 also finds c1w20. The quotes around the
                    // word make sure that the exact one is there.
                    if (!search.body.contains("\"word\":\"" + word + "\""))
                        ++unseen;
                }
                // Every client also sends one word that all of them share.
                if (httpGet(h, server.upload("shared=9")).status == 200)
                    ++ok;
                curl_easy_cleanup(h);
            });
        for (std::thread& t : threads)
            t.join();
        // 32 clients with 25 words of their own and the shared one make 832 answers. The shared
        // word is a single row, so the statistics show 801 words but 832 uploads.
        QCOMPARE(ok.load(), clients * (each + 1));
        QCOMPARE(unseen.load(), 0);
        const QJsonObject stats = json(httpGet(server.url("/api/stats")));
        QCOMPARE(stats.value("words").toInt(), clients * each + 1);
        QCOMPARE(stats.value("uploads").toInt(), clients * (each + 1));
        QCOMPARE(found(server, "word=shared"), QStringList{"shared|9|||32"});
    }

    // Every word that got a 200 survives a kill -9 in the middle of a burst.
    void killDuringBurst() {
        ServerProcess server({"--no-access-log"});
        QVERIFY(server.start());
        std::atomic<bool> killed{false};
        std::atomic<int> acknowledgedFirst{0}; // the set itself is the client thread's alone
        // One set per thread, all created before the threads start, so each thread writes to its
        // own element without a lock.
        std::vector<std::set<QString>> acknowledged(8);
        std::vector<std::thread> threads;
        for (int c = 0; c < 8; ++c)
            threads.emplace_back([&, c] {
                CURL* h = curl_easy_init();
                for (int i = 0; !killed; ++i) {
                    const QString word = QStringLiteral("k%1x%2").arg(c).arg(i);
                    if (httpGet(h, server.upload(word.toUtf8() + "=1")).status == 200) {
                        acknowledged[c].insert(word);
                        if (c == 0)
                            ++acknowledgedFirst;
                    }
                }
                curl_easy_cleanup(h);
            });
        QVERIFY(QTest::qWaitFor([&] { return acknowledgedFirst > 50; }, 30000));
        // The flag is set only after the kill, so the clients are still sending when the process
        // dies.
        server.stop(SIGKILL);
        killed = true;
        for (std::thread& t : threads)
            t.join();
        // The last words answered were only staged; the restart merges them before it
        // listens.
        const QString file = server.dataFolder() + "/dodevavovo-server/words.sqlite";
        // Has to be read before the restart, which empties the table. It also shows that the kill
        // fell between staging and merging, the case this test is for.
        QVERIFY(stagedRows(file) > 0);

        QVERIFY(server.start());
        QCOMPARE(stagedRows(file), 0);
        std::set<QString> stored;
        const Reply csv = httpGet(server.url("/api/words.csv?limit=100000"));
        QCOMPARE(csv.status, 200L);
        // The first line is the header. The words hold no comma or quote, so the text up to the
        // first comma is the word itself.
        for (const QByteArray& line : csv.body.split('\n').mid(1))
            if (!line.isEmpty())
                stored.insert(QString::fromUtf8(line.split(',').first()));
        std::size_t total = 0;
        for (const auto& words : acknowledged) {
            total += words.size();
            // Checked in one direction only: a word may be stored although its answer was lost in
            // the kill, so extra rows are allowed.
            for (const QString& w : words)
                QVERIFY2(stored.count(w), qPrintable(w));
        }
        QVERIFY(total > 50);
    }

    void stopsCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // A stop signal during a burst: every answered request committed, exit code 0.
    void stopsCleanly() {
        QFETCH(int, signal);
        ServerProcess server;
        QVERIFY(server.start());
        std::atomic<bool> stopping{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < 4; ++c)
            threads.emplace_back([&, c] {
                CURL* h = curl_easy_init();
                for (int i = 0; !stopping; ++i)
                    if (httpGet(h, server.upload("s" + QByteArray::number(c) + "x" +
                                                 QByteArray::number(i) + "=1"))
                            .status == 200)
                        ++answered;
                curl_easy_cleanup(h);
            });
        QVERIFY(QTest::qWaitFor([&] { return answered > 40; }, 30000));
        // The clients keep sending while the server shuts down, as their flag is set only
        // afterwards. Requests that fail in that time are not counted.
        QCOMPARE(server.stop(signal), 0);
        stopping = true;
        for (std::thread& t : threads)
            t.join();
        QVERIFY(server.log().contains("dodevavovo-server: stopped after"));
        QVERIFY(server.start());
        // Each request sends a word of its own, so rows can be compared with answers. There may be
        // more rows than answers, because a request can be committed without its answer reaching
        // the client.
        QVERIFY(json(httpGet(server.url("/api/stats"))).value("words").toInt() >= answered.load());
    }

    void accessLog() {
        ServerProcess server;
        QVERIFY(server.start());
        // The encoded quote must appear in the log as it was sent; decoded, it would end the
        // quoted request field early.
        QCOMPARE(httpGet(server.upload("a%22b=1")).status, 200L);
        // The answer can reach the client before the line is in the log, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return server.log().contains("upload.asp"); }, 10000));
        static const QRegularExpression line(QStringLiteral(
            R"(127\.0\.0\.1 - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\] )"
            R"("GET /gematria/upload\.asp\?a%22b=1 HTTP/1\.1" 200 7\n)"));
        QVERIFY2(line.match(QString::fromUtf8(server.log())).hasMatch(), server.log());
    }

    void cleanupTestCase() { curl_global_cleanup(); }

private:
    // Constructing it does not start the process; requests does that. As a member it outlives the
    // single rows, each of which is a separate call.
    ServerProcess m_shared;
    bool m_sharedStarted = false;
    // Words on the shared server after the last accepted row, the base for the next comparison.
    qint64 m_stored = 0;
};

// The guiless variant creates a QCoreApplication, so the tests have an event loop but need no
// display.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
