// Bulk upload of 10,000 pending records (an archive of about 1 MB) to a loopback server:
// the whole run, and its two parts alone (the requests, the per-record saves).
#include "archive/XDatabase.h"
#include "prefs/BulkUpload.h"
#include "prefs/InternetSession.h"
#include "prefs/PreferenceStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRecords = 10000;

// Answers every request with an empty 200 and closes the connection.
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
    void serve() {
        static const char reply[] =
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            char buf[4096];
            std::string request;
            ssize_t n;
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (n = ::read(c, buf, sizeof buf)) > 0)
                request.append(buf, size_t(n));
            (void)!::write(c, reply, sizeof reply - 1);
            ::close(c);
        }
    }
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Setup {
    QTemporaryDir home;
    QTemporaryDir folder;
    LoopbackServer server;
    com::ComPtr<dv::XDatabase> archive = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();

    Setup() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        if (const auto written = dv::productPreferences().WriteString(
                dv::kPreferencesSection, dv::kServerValue,
                QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
            !written)
            qFatal("%s", qPrintable(written.error().text));
        QByteArray text = "<root xmlns=\"Schema.xml\">\n";
        for (int i = 0; i < kRecords; ++i)
            text += "<Object Cypher=\"GoN\" NumericEquivalent=\"" + QByteArray::number(i % 300) +
                    "\" Sent=\"0\" Word=\"pending word " + QByteArray::number(i) +
                    "\" Note=\"note\"/>\n";
        text += "</root>\n";
        QFile f(folder.filePath("Gematria.xml"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        archive->OpenDatabase(folder.path());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_BulkUpload(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.archive->MarkNotSent();
        state.ResumeTiming();
        const dv::UploadRun run = dv::bulkUpload(*s.archive, dv::UploadVariant::Toolbar, nullptr);
        if (run.delivered != kRecords)
            state.SkipWithError("not every record was delivered");
    }
    state.counters["records_per_s"] = benchmark::Counter(
        double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RequestsOnly(benchmark::State& state) {
    Setup& s = setup();
    const QByteArray prefix =
        QStringLiteral("http://127.0.0.1:%1/gematria/upload.asp?").arg(s.server.port()).toUtf8();
    for (auto _ : state) {
        dv::InternetSession session;
        for (int i = 0; i < kRecords; ++i)
            // The loopback server answers every request; only the time counts.
            (void)session.OpenUrl(prefix + dv::uploadQuery(dv::UploadVariant::Toolbar,
                                                           QStringLiteral("pending word %1").arg(i),
                                                           i % 300, QStringLiteral("GoN"),
                                                           QStringLiteral("note")));
    }
}

void BM_SavesOnly(benchmark::State& state) {
    Setup& s = setup();
    auto sent = com::ComObject<dv::IXObject>::make<dv::XObject>();
    for (auto _ : state) {
        state.PauseTiming();
        s.archive->MarkNotSent();
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i) {
            const QString word = QStringLiteral("pending word %1").arg(i);
            sent->put_Word(word);
            sent->put_Cypher(QStringLiteral("GoN"));
            sent->put_Numeric(i % 300);
            sent->put_Note(QStringLiteral("note"));
            sent->put_Sent(com::VARIANT_TRUE);
            s.archive->UpdateNode(
                QStringLiteral("Object[@Sent = '0' and @Word = '%1' and @Cypher = 'GoN']")
                    .arg(word),
                sent.get());
        }
    }
}

} // namespace

BENCHMARK(BM_BulkUpload)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RequestsOnly)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SavesOnly)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
