// Valuing a 64 MiB text: our letter table against the literal reading of the table
// (a per-byte std::map lookup) and a plain byte sum of the same buffer.
#include "core/Gematria.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <map>
#include <random>

namespace {

const QByteArray& text() {
    static const QByteArray buf = [] {
        // English-like text: mostly letters, with blanks and punctuation.
        static const char alphabet[] =
            "etaoinshrdlucmfwypvbgkjqxzETAOINSHRDLU     ,.;'-0123456789\n";
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2);
        QByteArray b(64 << 20, Qt::Uninitialized);
        for (auto& c : b)
            c = alphabet[pick(rng)];
        return b;
    }();
    return buf;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * text().size());
}

void BM_LetterTable(benchmark::State& state) {
    const dv::LetterTable& table = dv::builtInTable();
    text();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.value(text()));
    setBytes(state);
}

void BM_StdMapLookup(benchmark::State& state) {
    std::map<char, int> table;
    std::int32_t v = 13;
    for (char c = 'A'; c <= 'Z'; ++c, --v) {
        table[c] = v;
        table[char(c + 32)] = v;
    }
    text();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (char c : text()) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!letter)
                continue;
            if (auto it = table.find(c); it != table.end())
                sum += std::uint32_t(it->second);
        }
        benchmark::DoNotOptimize(sum);
    }
    setBytes(state);
}

void BM_PlainByteSum(benchmark::State& state) {
    text();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (char c : text())
            sum += static_cast<unsigned char>(c);
        benchmark::DoNotOptimize(sum);
    }
    setBytes(state);
}

} // namespace

BENCHMARK(BM_LetterTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainByteSum)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
