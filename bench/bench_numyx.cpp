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

// Each run starts from the same archive of range(0) records and imports a file of as many.
void importRuns(benchmark::State& state, const QByteArray& command) {
    Setup& s = Setup::get();
    const int n = int(state.range(0));
    const QByteArray archive = archiveText(n, "word"), file = archiveText(n, "new");
    QFile import(s.dir.filePath("import.xml"));
    import.open(QIODevice::WriteOnly);
    import.write(file);
    import.close();
    for (auto _ : state) {
        QFile::remove(s.dir.filePath("Gematria.xml.journal"));
        QFile store(s.dir.filePath("Gematria.xml"));
        store.open(QIODevice::WriteOnly | QIODevice::Truncate);
        store.write(archive);
        store.close();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.constData()) != 0)
            state.SkipWithError("the import failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_NumyxImport(benchmark::State& state) {
    Setup& s = Setup::get();
    importRuns(state, QFile::encodeName(s.dir.filePath("numyx")) + " archive import " +
                          QFile::encodeName(s.dir.filePath("import.xml")) + " > /dev/null");
}

// The limit: pugixml loads both, appends a copy and saves, in a process of its own.
void BM_BareMergeProcess(benchmark::State& state) {
    Setup& s = Setup::get();
    importRuns(state, QByteArrayLiteral(DV_BARE_MERGE " ") +
                          QFile::encodeName(s.dir.filePath("Gematria.xml")) + " " +
                          QFile::encodeName(s.dir.filePath("import.xml")));
}

} // namespace

BENCHMARK(BM_NumyxValueStdin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainCLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
// 100k records into 100k, as the issue measured the tool.
BENCHMARK(BM_NumyxImport)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_BareMergeProcess)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_MAIN();
