// The native host as a browser talks to it: one process, requests and replies in native
// messaging frames over pipes. One round trip per iteration.
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The host, started with its standard input and output on our pipes.
class HostProcess {
public:
    explicit HostProcess(const QString& program) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        const QByteArray path = QFile::encodeName(program);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            execl(path.constData(), path.constData(), "chrome-extension://bench/", nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_to = in[1];
        m_from = out[0];
    }
    ~HostProcess() {
        if (m_to >= 0)
            close(m_to);
        if (m_from >= 0)
            close(m_from);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    bool started() const { return m_pid > 0 && m_to >= 0; }

    // Sends one request and reads its reply; false when the host is gone.
    bool roundTrip(const std::string& request, std::string& reply) {
        const std::uint32_t n = std::uint32_t(request.size());
        std::string frame(4, '\0');
        std::memcpy(frame.data(), &n, 4);
        frame += request;
        if (write(m_to, frame.data(), frame.size()) != ssize_t(frame.size()))
            return false;
        std::uint32_t length = 0;
        if (!readAll(reinterpret_cast<char*>(&length), 4))
            return false;
        reply.resize(length);
        return readAll(reply.data(), length);
    }

private:
    bool readAll(char* into, std::size_t n) {
        while (n > 0) {
            const ssize_t got = read(m_from, into, n);
            if (got <= 0)
                return false;
            into += got;
            n -= std::size_t(got);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
};

// The host and its library in a folder of their own, so the stores it opens are ours.
struct Install {
    QTemporaryDir dir;
    Install() {
        for (const char* f : {"dodevavovo-native-host", "libombrel.so"}) {
            QFile::copy(QStringLiteral(DV_BIN_DIR "/") + f, dir.filePath(f));
            QFile::setPermissions(dir.filePath(f), QFile::ReadOwner | QFile::ExeOwner);
        }
    }
};

void roundTrips(benchmark::State& state, const std::string& request) {
    Install install;
    HostProcess host(install.dir.filePath("dodevavovo-native-host"));
    std::string reply;
    // The first request loads the library and opens the stores.
    if (!host.started() || !host.roundTrip(R"({"id":0,"op":"hello"})", reply)) {
        state.SkipWithError("the host did not answer");
        return;
    }
    for (auto _ : state) {
        if (!host.roundTrip(request, reply) || reply.find("\"ok\":true") == std::string::npos) {
            state.SkipWithError(("bad reply: " + reply).c_str());
            return;
        }
    }
}

void BM_NativeHostValue(benchmark::State& state) {
    roundTrips(state, R"({"id":1,"op":"value","text":"Gematria"})");
}

void BM_NativeHostValues(benchmark::State& state) {
    roundTrips(state, R"({"id":1,"op":"values","text":"In the beginning"})");
}

} // namespace

BENCHMARK(BM_NativeHostValue)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_NativeHostValues)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK_MAIN();
