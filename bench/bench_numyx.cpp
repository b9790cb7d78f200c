// Bulk valuing through the automation client: ten million words on standard input, against
// a plain C loop (plain_value) that values the same bytes under the same table.
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <random>

namespace {

constexpr int kWords = 10'000'000;

// numyx and its library in a folder of their own, so the stores it opens are ours, and the
// words, made once.
struct Setup {
    QTemporaryDir dir;
    QByteArray words;
    Setup() {
        QFile::copy(QStringLiteral(DV_BIN_DIR "/numyx"), dir.filePath("numyx"));
        QFile::copy(QStringLiteral(DV_BIN_DIR "/libombrel.so"), dir.filePath("libombrel.so"));
        QFile::setPermissions(dir.filePath("numyx"), QFile::ReadOwner | QFile::ExeOwner);
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> length(3, 12), letter(0, 25);
        QByteArray text;
        text.reserve(qsizetype(kWords) * 9);
        for (int i = 0; i < kWords; ++i) {
            for (int n = length(rng); n > 0; --n)
                text += char('a' + letter(rng));
            text += '\n';
        }
        QFile f(dir.filePath("words.txt"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    static Setup& get() {
        static Setup s;
        return s;
    }
};

void BM_NumyxValueStdin(benchmark::State& state) {
    Setup& s = Setup::get();
    const QByteArray command = QFile::encodeName(s.dir.filePath("numyx")) + " value < " +
                               QFile::encodeName(s.dir.filePath("words.txt")) + " > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("numyx failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["words_per_s"] = benchmark::Counter(double(kWords) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

// The limit, run the same way: plain_value, a plain C loop over the same bytes.
void BM_PlainCLoop(benchmark::State& state) {
    Setup& s = Setup::get();
    const QByteArray command = QByteArrayLiteral(DV_PLAIN_VALUE " < ") +
                               QFile::encodeName(s.dir.filePath("words.txt")) + " > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("plain_value failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace

BENCHMARK(BM_NumyxValueStdin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainCLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
