// Bulk valuing through the automation client: ten million words on standard input, against
// a plain C loop (plain_value) that values the same bytes under the same table. And an
// archive import as a process, against a bare pugixml merge (bare_merge) of the same files.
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

// An archive of n records as the archive page's benchmarks write it; an import file is one too.
QByteArray archiveText(int n, const char* prefix) {
    QByteArray text = "<root xmlns=\"Schema.xml\">\n<FileDescription>Database file for NUMYX "
                      "toolbar</FileDescription>\n";
    for (int i = 0; i < n; ++i)
        text += "<Object Cypher=\"GoN\" NumericEquivalent=\"" + QByteArray::number(i % 500 - 250) +
                "\" Sent=\"-1\" Word=\"" + prefix + QByteArray::number(i) +
                "\" Note=\"a note\"/>\n";
    return text + "</root>\n";
}

// numyx archive import and the bare merge by turns on the same files, each run from the
// same archive of range(0) records with a file of as many: the time is numyx's, and the
// counters give the bare merge's and the ratio of the two sums, so that a change of the
// machine's load meets both alike.
void BM_NumyxImport(benchmark::State& state) {
    Setup& s = Setup::get();
    const int n = int(state.range(0));
    const QByteArray archive = archiveText(n, "word");
    const QString storePath = s.dir.filePath("Gematria.xml"),
                  importPath = s.dir.filePath("import.xml");
    QFile import(importPath);
    import.open(QIODevice::WriteOnly);
    import.write(archiveText(n, "new"));
    import.close();
    const QByteArray numyx = QFile::encodeName(s.dir.filePath("numyx")) + " archive import " +
                             QFile::encodeName(importPath) + " > /dev/null";
    const QByteArray bare = QByteArrayLiteral(DV_BARE_MERGE " ") + QFile::encodeName(storePath) +
                            " " + QFile::encodeName(importPath);
    auto run = [&](const QByteArray& command) {
        QFile::remove(storePath + ".journal");
        QFile store(storePath);
        store.open(QIODevice::WriteOnly | QIODevice::Truncate);
        store.write(archive);
        store.close();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("the import failed");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double numyxTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        bareTotal += run(bare);
        const double t = run(numyx);
        numyxTotal += t;
        state.SetIterationTime(t);
    }
    state.counters["bare_ms"] = bareTotal * 1000 / double(state.iterations());
    state.counters["ratio"] = bareTotal > 0 ? numyxTotal / bareTotal : 0;
}

} // namespace

BENCHMARK(BM_NumyxValueStdin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainCLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// 100k records into 100k.
BENCHMARK(BM_NumyxImport)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_MAIN();
