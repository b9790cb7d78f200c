// dodevavovo-server: receives the toolbar's uploads, keeps the words in a database and
// serves a page and an API to search them by value.
#include "core/CommitQueue.h"
#include "core/WordStore.h"
#include "http/HttpService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace dv::server;

namespace {

// std::exit does not unwind main, so the destructors of its locals never run; a caller that has
// work to close must do so before calling this.
void fail(const QString& message) {
    std::fprintf(stderr, "dodevavovo-server: %s\n", qPrintable(message));
    std::exit(2);
}

// "HOST:PORT", "[IPV6]:PORT" or ":PORT" (the default host).
std::pair<std::string, int> parseListen(const QString& text, const std::string& defaultHost) {
    // The last colon is the separator, so the colons of an IPv6 address stay in the host:
    // "[::1]:8750" splits into "[::1]" and "8750".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        fail(QStringLiteral("--listen takes HOST:PORT, not %1").arg(text));
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    // toInt leaves ok false for an empty or non-numeric text, so "localhost:" is refused, while
    // port 0 passes and asks the system for a free port.
    const int port = text.mid(colon + 1).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        fail(QStringLiteral("--listen: not a port number: %1").arg(text.mid(colon + 1)));
    return {host.isEmpty() ? defaultHost : host.toStdString(), port};
}

// Both bounds are inclusive. A text that is no number, or too large for a long, clears ok and is
// refused like one out of range. As fail() does not return, the caller gets only a value within
// its bounds, which is why main can narrow the result to int without a check.
long number(const QCommandLineParser& p, const QString& name, long low, long high) {
    bool ok = false;
    const long n = p.value(name).toLong(&ok);
    if (!ok || n < low || n > high)
        fail(QStringLiteral("--%1 takes a number from %2 to %3").arg(name).arg(low).arg(high));
    return n;
}

} // namespace

int main(int argc, char** argv) {
    // Signals go to one thread that stops the server; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    // Threads inherit the mask of the thread that starts them, so none started later is
    // interrupted by these signals. They stay pending until sigwait takes them, which requires
    // them to be blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dodevavovo-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DV_VERSION));

    // GenericDataLocation is the folder shared by all applications, so the server's own folder
    // name is added here.
    const QString defaultDatabase =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/dodevavovo-server/words.sqlite");
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Receives the words that the DodevAvovo toolbar uploads, keeps them in a "
                       "database and serves a page and an API to search them by value.\n\n"
                       "Point the toolbar at it: numyx prefs set Server http://127.0.0.1:8750/"));
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {QStringLiteral("listen"),
         QStringLiteral("Address and port to listen on (default 127.0.0.1:8750; port 0: any "
                        "free port). Other machines reach the server only through an address "
                        "given here."),
         QStringLiteral("host:port"), QStringLiteral("127.0.0.1:8750")},
        {QStringLiteral("database"),
         QStringLiteral("The database: a SQLite file (default %1) or "
                        "postgresql://user@host:port/name (?host=/socket/folder for a local "
                        "socket). Give a password through PGPASSWORD or ~/.pgpass.")
             .arg(defaultDatabase),
         QStringLiteral("address")},
        {QStringLiteral("page"),
         QStringLiteral("The upload page the toolbar's Page setting names (default "
                        "gematria/upload.asp)."),
         QStringLiteral("path"), QStringLiteral("gematria/upload.asp")},
        {QStringLiteral("max-connections"),
         QStringLiteral("Connections served at once; more are answered 503 (default 64)."),
         QStringLiteral("n"), QStringLiteral("64")},
        {QStringLiteral("rate"),
         QStringLiteral("Requests per second from one address, with bursts of twice that; "
                        "more are answered 429 (default 500; 0: no limit)."),
         QStringLiteral("n"), QStringLiteral("500")},
        {QStringLiteral("read-timeout"),
         QStringLiteral("Seconds to wait for a request's bytes (default 5)."),
         QStringLiteral("seconds"), QStringLiteral("5")},
        {QStringLiteral("idle-timeout"),
         QStringLiteral("Seconds a kept-alive connection may wait for its next request (default "
                        "5)."),
         QStringLiteral("seconds"), QStringLiteral("5")},
        {QStringLiteral("no-access-log"),
         QStringLiteral("Do not write the access log (common log format) to standard error.")},
        {QStringLiteral("discard"),
         QStringLiteral("Check uploads and answer them without storing them (to measure the "
                        "HTTP side alone).")},
    });
    // Answers --help and --version and refuses unknown options by ending the process, before any
    // database is opened.
    p.process(app);
    if (!p.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first()));

    ServiceOptions options;
    // parseListen returns its pair complete before std::tie assigns from it, so options.host can
    // be both the default and the target.
    std::tie(options.host, options.port) =
        parseListen(p.value(QStringLiteral("listen")), options.host);
    options.uploadPage = p.value(QStringLiteral("page"));
    // The page is kept without leading slashes: "/gematria/upload.asp" becomes
    // "gematria/upload.asp", and "/" becomes empty and is refused below.
    while (options.uploadPage.startsWith(u'/'))
        options.uploadPage.remove(0, 1);
    if (options.uploadPage.isEmpty())
        fail(QStringLiteral("--page names no page"));
    options.maxConnections = std::size_t(number(p, QStringLiteral("max-connections"), 1, 4096));
    options.ratePerAddress = double(number(p, QStringLiteral("rate"), 0, 1'000'000));
    options.readTimeoutSeconds = int(number(p, QStringLiteral("read-timeout"), 1, 3600));
    options.idleTimeoutSeconds = int(number(p, QStringLiteral("idle-timeout"), 1, 3600));
    options.accessLog = !p.isSet(QStringLiteral("no-access-log"));
    options.discard = p.isSet(QStringLiteral("discard"));

    // Holds either an error text or the configuration; the error is ruled out first because
    // std::get throws on the other alternative.
    auto config = parseDatabaseArgument(p.value(QStringLiteral("database")), defaultDatabase);
    if (auto* error = std::get_if<QString>(&config))
        fail(*error);
    WordStore store(std::get<DatabaseConfig>(config));
    if (!options.discard)
        if (auto error = store.migrate())
            fail(QStringLiteral("cannot open the database %1: %2")
                     .arg(store.config().displayName(), *error));
    store.closeThreadConnection();

    CommitQueue queue(store);
    // Words an earlier run committed to the staging table but did not merge (a crash).
    if (!options.discard)
        if (auto error = queue.sync()) {
            // fail() skips the destructors, so the queue is stopped and the store closed by hand,
            // in the same order as at the normal end.
            queue.stop();
            store.closeAll();
            fail(QStringLiteral("cannot merge the staged words in %1: %2")
                     .arg(store.config().displayName(), *error));
        }
    // Locals are destroyed in reverse order, so the service goes before the queue and store it was
    // given.
    HttpService service(options, store, queue);
    // Binding precedes the message below because with port 0 the real port is known only now; the
    // result is that port or an error text.
    const auto bound = service.bind();
    if (auto* error = std::get_if<QString>(&bound))
        fail(*error);
    const std::string host =
        options.host.find(':') != std::string::npos ? '[' + options.host + ']' : options.host;
    std::fprintf(stderr, "dodevavovo-server: listening on http://%s:%d/ (database %s)\n",
                 host.c_str(), std::get<int>(bound), qPrintable(store.config().displayName()));

    // Waits for one signal and ends. SIGINT and SIGTERM stop the service, which lets run() return
    // on the main thread; SIGUSR1 only ends the wait. The captured locals outlive the thread
    // because main joins it.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (signal != SIGUSR1)
            service.stop();
    });
    service.run();
    // Every request has been answered: commit what waits and close the database.
    queue.stop();
    store.closeAll();
    // If run() returned without a signal, the stopper still sits in sigwait and join() would wait
    // forever; SIGUSR1 wakes it. If it has already ended, its handle stays valid until the join.
    pthread_kill(stopper.native_handle(), SIGUSR1);
    stopper.join();
    std::fprintf(stderr, "dodevavovo-server: stopped after %llu transactions\n",
                 static_cast<unsigned long long>(queue.groupsCommitted()));
    return 0;
}
