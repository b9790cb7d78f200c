// The upload server as a process on 127.0.0.1: uploads per second from 16 keep-alive
// clients, storing on SQLite against answering without storing; search by value in a
// database of 1,000,000 words; the server's memory at rest and under load.
#include "core/Upload.h"
#include "core/WordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <curl/curl.h>
#include <thread>
#include <vector>

namespace {

using namespace dv::server;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 16;
constexpr int kSearchWords = 1'000'000;

// libcurl takes a return smaller than the bytes offered as a failed write and ends the transfer,
// so the full size goes back. Without a callback it would print each body to stdout.
size_t discardBody(char*, size_t size, size_t n, void*) {
    return size * n;
}

// Resident and peak resident memory of a process, in KiB.
std::pair<long, long> memoryOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    long rss = 0, peak = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            // The label is six characters long: from "VmRSS:   5120 kB", mid(6) and trimmed()
            // leave "5120 kB", and the first field gives 5120.
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').first().toLong();
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').first().toLong();
        }
    return {rss, peak};
}

// Owns one server process. m_port stays 0 until the server has printed its address, so ok() must
// be true before url() gives a usable address.
class Server {
public:
    Server(const QString& dataHome, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the kernel pick a free port, so the real one is read back from the output.
        // Nothing drains the pipe between here and stop(): a server that logged a line per request
        // could fill it and stall.
        m_process.start(QStringLiteral(DV_BIN_DIR "/dodevavovo-server"),
                        QStringList{"--listen", "127.0.0.1:0", "--rate", "0", "--no-access-log"} +
                            args);
        static const QRegularExpression listening(
            QStringLiteral("listening on http://127.0.0.1:(\\d+)/"));
        QByteArray err;
        // Each wait may last 60 seconds. A timeout or an early exit ends the loop with m_port
        // still 0, which ok() reports as a failed start.
        while (m_port == 0 && m_process.waitForReadyRead(60000)) {
            err += m_process.readAll();
            const auto m = listening.match(QString::fromUtf8(err));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    ~Server() { stop(); }
    // Stops it; the transactions it committed (from its last line), or -1.
    long long stop() {
        // The destructor calls this again after BM_Uploads has done so. A finished process has id
        // 0, and kill(0) would signal the benchmark's own process group.
        if (m_process.state() == QProcess::NotRunning)
            return -1;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        m_process.waitForFinished(60000);
        static const QRegularExpression stopped(
            QStringLiteral("stopped after (\\d+) transactions"));
        const auto m = stopped.match(QString::fromUtf8(m_process.readAll()));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }
    bool ok() const { return m_port > 0; }
    qint64 pid() const { return m_process.processId(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// Uploads from kClients threads, each on one kept-alive connection; the words not answered 200.
int uploadBurst(const Server& server, int perClient, int round) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            // Two threads must not use one easy handle at the same time, so each makes its own;
            // reusing it for all perClient requests is what keeps the connection open.
            CURL* h = curl_easy_init();
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);
            for (int i = 0; i < perClient; ++i) {
                // Round, client and index make each word of a run distinct: round 2, client 5,
                // index 17 sends w2x5x17. The x keeps client 1, index 11 apart from client 11,
                // index 1.
                const std::string url = server.url("/gematria/upload.asp?word=w") +
                                        std::to_string(round) + "x" + std::to_string(c) + "x" +
                                        std::to_string(i) + "&value=74&cypher=GoN&note=";
                curl_easy_setopt(h, CURLOPT_URL, url.c_str());
                // Stays 0 when the transfer itself fails, so a refused connection counts as a
                // failure just as a 500 does.
                long status = 0;
                if (curl_easy_perform(h) == CURLE_OK)
                    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
                if (status != 200)
                    ++failed;
            }
            curl_easy_cleanup(h);
        });
    for (std::thread& t : threads)
        t.join();
    return failed;
}

// Whether /api/stats answers 200.
bool countsAnswered(const Server& server) {
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);
    const std::string url = server.url("/api/stats");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    long status = 0;
    if (curl_easy_perform(h) == CURLE_OK)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    return status == 200;
}

// Arg 1: stored in SQLite; arg 0: answered 200 without storing (--discard).
void BM_Uploads(benchmark::State& state) {
    // Declared before the server so that it is destroyed after it: the process is stopped before
    // its data folder is removed.
    QTemporaryDir data;
    const bool store = state.range(0) == 1;
    Server server(data.path(), store ? QStringList{} : QStringList{"--discard"});
    if (!server.ok()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const auto rest = memoryOf(server.pid());
    constexpr int perClient = 500;
    int round = 0, failed = 0;
    for (auto _ : state) {
        failed += uploadBurst(server, perClient, round++);
        // The counts wait for every stored word to be merged where searches find it, so the
        // time includes that work.
        if (store && !countsAnswered(server))
            ++failed;
    }
    if (failed)
        state.SkipWithError("some uploads were not answered 200");
    // Must come before stop(), which ends the process and with it the /proc entry.
    const auto loaded = memoryOf(server.pid());
    const long long uploads = state.iterations() * kClients * perClient;
    state.SetItemsProcessed(uploads);
    state.counters["rss_rest_KiB"] = double(rest.first);
    state.counters["rss_peak_KiB"] = double(loaded.second);
    // How many uploads shared a transaction, on average.
    if (const long long transactions = server.stop(); store && transactions > 0)
        state.counters["per_transaction"] = double(uploads) / double(transactions);
}
// Wall time, because the work is done in the server process and the client threads, which the main
// thread's CPU time leaves out.
BENCHMARK(BM_Uploads)
    ->ArgName("stored")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A SQLite database of kSearchWords words, values spread over [-300, 300] as words' values are.
QString buildSearchDatabase(const QString& dataHome) {
    // The server is given only the data folder, so this path has to match where it looks under
    // XDG_DATA_HOME.
    const QString file = dataHome + QStringLiteral("/dodevavovo-server/words.sqlite");
    DatabaseConfig config;
    config.sqlitePath = file;
    WordStore store(config);
    if (store.migrate())
        return {};
    QRandomGenerator rng(74);
    QList<Upload> group;
    for (int i = 0; i < kSearchWords; ++i) {
        QString word;
        for (int n = 3 + int(rng.bounded(10)); n > 0; --n)
            word += QChar(u'a' + rng.bounded(26));
        // The index at the end keeps words distinct even when their random letters repeat.
        // bounded(601) gives 0 to 600, so values run from -300 to 300, with about 1,660 words to
        // each; every third word is Hebrew.
        group.append(Upload{word + QString::number(i), int(rng.bounded(601)) - 300,
                            i % 3 ? QStringLiteral("GoN") : QStringLiteral("Hebrew"), QString()});
        // Only full groups are committed: 1,000,000 words make exactly 50 groups of 20,000.
        // kSearchWords has to stay a multiple of the group size, or the last words would not be
        // stored.
        if (group.size() == 20000) {
            if (store.commit(group, i))
                return {};
            group.clear();
        }
    }
    store.closeAll();
    return file;
}

// Median and 90th percentile of one search path, on one kept-alive connection.
void searchLatency(benchmark::State& state, const char* path) {
    QTemporaryDir data;
    if (buildSearchDatabase(data.path()).isEmpty()) {
        state.SkipWithError("could not build the database");
        return;
    }
    Server server(data.path(), {});
    if (!server.ok()) {
        state.SkipWithError("the server did not start");
        return;
    }
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);
    QRandomGenerator rng(1);
    std::vector<double> ms;
    for (auto _ : state) {
        // The path ends in "value=", so the number completes it. The fixed seed gives both search
        // benchmarks the same sequence of values.
        const std::string url = server.url(path) + std::to_string(int(rng.bounded(601)) - 300);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        const auto start = Clock::now();
        long status = 0;
        if (curl_easy_perform(h) == CURLE_OK)
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1000);
        if (status != 200) {
            state.SkipWithError("a search was not answered 200");
            break;
        }
    }
    curl_easy_cleanup(h);
    // The percentiles are read by position, so the times must be in order: of 2,000, the median is
    // ms[1000] and the 90th percentile ms[1800].
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    }
    const auto memory = memoryOf(server.pid());
    state.counters["rss_KiB"] = double(memory.first);
}

void BM_SearchByValue(benchmark::State& state) {
    searchLatency(state, "/api/words?value=");
}
// The fixed count also keeps the library from calling the function again and again to find one,
// which would build the database each time.
BENCHMARK(BM_SearchByValue)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SearchPageByValue(benchmark::State& state) {
    searchLatency(state, "/?cypher=GoN&value=");
}
BENCHMARK(BM_SearchPageByValue)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // for QProcess
    // Done while there is only one thread; otherwise the first curl_easy_init calls, made in the
    // client threads, would do it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
}
