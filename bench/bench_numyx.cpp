// Bulk valuing through the automation client: ten million words on standard input.
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <random>

namespace {

constexpr int kWords = 10'000'000;

void BM_NumyxValueStdin(benchmark::State& state) {
    // numyx and its library in a folder of their own, so the stores it opens are ours.
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(DV_BIN_DIR "/numyx"), dir.filePath("numyx"));
    QFile::copy(QStringLiteral(DV_BIN_DIR "/libombrel.so"), dir.filePath("libombrel.so"));
    QFile::setPermissions(dir.filePath("numyx"), QFile::ReadOwner | QFile::ExeOwner);
    {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> length(3, 12), letter(0, 25);
        QByteArray words;
        words.reserve(qsizetype(kWords) * 9);
        for (int i = 0; i < kWords; ++i) {
            for (int n = length(rng); n > 0; --n)
                words += char('a' + letter(rng));
            words += '\n';
        }
        QFile f(dir.filePath("words.txt"));
        f.open(QIODevice::WriteOnly);
        f.write(words);
    }
    const QByteArray command = QFile::encodeName(dir.filePath("numyx")) + " value < " +
                               QFile::encodeName(dir.filePath("words.txt")) + " > /dev/null";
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

} // namespace

BENCHMARK(BM_NumyxValueStdin)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_MAIN();
