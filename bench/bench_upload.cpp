// Bulk upload of 1,000 and 10,000 pending words in archives of 10,000 and 100,000 records
// to a loopback server that answers 200 at once over kept-alive connections, beside the
// limit: a plain libcurl keep-alive loop of the same GET requests.
#include "archive/XDatabase.h"
#include "prefs/BulkUpload.h"
#include "prefs/InternetSession.h"
#include "prefs/PreferenceStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every request with an empty 200 and keeps the connection for the next one.
class LoopbackServer {
public:
    LoopbackServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(m_fd, 128);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    // One client at a time, as a bulk upload is.
    void serve() {
        static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string buffered;
            char buf[8192];
            for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
                buffered.append(buf, size_t(n));
                for (size_t end; (end = buffered.find("\r\n\r\n")) != std::string::npos;) {
                    buffered.erase(0, end + 4);
                    (void)!::write(c, reply, sizeof reply - 1);
                }
            }
            ::close(c);
        }
    }
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QString word(int i) {
    return QStringLiteral("pending word %1").arg(i);
}

struct Setup {
    QTemporaryDir home;
    LoopbackServer server;
    QByteArray prefix;

    Setup() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        prefix = QStringLiteral("http://127.0.0.1:%1/").arg(server.port()).toUtf8();
        if (const auto written = dv::productPreferences().WriteString(
                dv::kPreferencesSection, dv::kServerValue, QString::fromUtf8(prefix));
            !written)
            qFatal("%s", qPrintable(written.error().text));
        prefix += "gematria/upload.asp?";
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// An archive of `records` records of which `pending` are not yet sent, spread evenly.
void writeArchive(const QString& folder, int records, int pending) {
    QByteArray text = "<root xmlns=\"Schema.xml\">\n";
    const int every = records / pending;
    for (int i = 0; i < records; ++i)
        text += "<Object Cypher=\"GoN\" NumericEquivalent=\"" + QByteArray::number(i % 300) +
                "\" Sent=\"" + (i % every == 0 ? "0" : "-1") + "\" Word=\"" + word(i).toUtf8() +
                "\" Note=\"note\"/>\n";
    text += "</root>\n";
    QFile f(folder + "/Gematria.xml");
    f.open(QIODevice::WriteOnly);
    f.write(text);
    f.flush();
    // On the disk before the run, as a user's archive is: otherwise the run's first sync
    // would pay for writing it.
    ::fsync(f.handle());
}

// The whole run: finding the pending records, the requests, the marks in synced groups
// and the one save that folds them in at the end.
void BM_BulkUpload(benchmark::State& state) {
    const int pending = int(state.range(0));
    const int records = int(state.range(1));
    setup();
    // Made and dropped outside the timed part: removing a 10 MB archive is no part of a run.
    std::optional<QTemporaryDir> folder;
    com::ComPtr<dv::XDatabase> archive;
    for (auto _ : state) {
        state.PauseTiming();
        archive = nullptr;
        folder.emplace();
        writeArchive(folder->path(), records, pending);
        archive = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
        archive->OpenDatabase(folder->path());
        state.ResumeTiming();
        const dv::UploadRun run = dv::bulkUpload(*archive, dv::UploadVariant::Toolbar, nullptr);
        if (run.delivered != pending)
            state.SkipWithError("not every record was delivered");
    }
    state.counters["words_per_s"] = benchmark::Counter(double(pending) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The limit: the same GET requests through one libcurl handle that keeps its connection.
void BM_KeepAliveLoop(benchmark::State& state) {
    const int pending = int(state.range(0));
    const int records = int(state.range(1));
    Setup& s = setup();
    std::vector<QByteArray> urls;
    const int every = records / pending;
    for (int i = 0; i < records; i += every)
        urls.push_back(s.prefix + dv::uploadQuery(dv::UploadVariant::Toolbar, word(i), i % 300,
                                                  QStringLiteral("GoN"), QStringLiteral("note")));
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
        for (const QByteArray& url : urls) {
            curl_easy_setopt(c, CURLOPT_URL, url.constData());
            if (curl_easy_perform(c) != CURLE_OK)
                state.SkipWithError("a request failed");
        }
        curl_easy_cleanup(c);
    }
    state.counters["words_per_s"] = benchmark::Counter(double(pending) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

// The requests alone through the upload's session: what the archive's part costs is the
// difference from BM_BulkUpload.
void BM_SessionOnly(benchmark::State& state) {
    const int pending = int(state.range(0));
    const int records = int(state.range(1));
    Setup& s = setup();
    std::vector<QByteArray> urls;
    const int every = records / pending;
    for (int i = 0; i < records; i += every)
        urls.push_back(s.prefix + dv::uploadQuery(dv::UploadVariant::Toolbar, word(i), i % 300,
                                                  QStringLiteral("GoN"), QStringLiteral("note")));
    for (auto _ : state) {
        dv::InternetSession session;
        for (const QByteArray& url : urls)
            if (!session.OpenUrl(url))
                state.SkipWithError("a request failed");
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int records : {10000, 100000})
        for (int pending : {1000, 10000})
            b->Args({pending, records});
    b->ArgNames({"pending", "records"})->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

BENCHMARK(BM_BulkUpload)->Apply(sizes);
BENCHMARK(BM_KeepAliveLoop)->Apply(sizes);
BENCHMARK(BM_SessionOnly)->Apply(sizes);
BENCHMARK_MAIN();
