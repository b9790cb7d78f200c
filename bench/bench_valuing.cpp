// Valuing a 64 MiB text: our letter table against the literal reading of the table
// (a per-byte std::map lookup) and a plain byte sum of the same buffer. Then the two rules
// side by side (only A-Z counting, every letter counting) on ASCII and Hebrew text, as one
// long text and as words one by one.
#include "core/CypherType.h"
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

// English ordinal letters and the Hebrew Standard ones in one cypher, so both texts count.
const dv::LetterTable& bothScripts() {
    static const dv::LetterTable table = [] {
        dv::LetterTable t;
        for (char c = 'A'; c <= 'Z'; ++c)
            dv::addLetter(t, QString(QChar(c)), c - 'A' + 1);
        const QString hebrew = QStringLiteral("אבגדהוזחטיכלמנסעפצקרשתךםןףץ");
        for (qsizetype i = 0; i < hebrew.size(); ++i)
            dv::addLetter(t, hebrew.mid(i, 1), std::int32_t(i + 1) * 7);
        return t;
    }();
    return table;
}

// 16 Mi characters of words: English-like, or Hebrew letters with blanks and punctuation.
const QString& wideText(bool hebrew) {
    static const QString texts[2] = {
        QString::fromLatin1(text().first(16 << 20)), [] {
            const QString alphabet = QStringLiteral("אבגדהוזחטיכלמנסעפצקרשתךםןףץוייה     ,.\n");
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
            QString t(16 << 20, Qt::Uninitialized);
            for (QChar& c : t)
                c = alphabet[pick(rng)];
            return t;
        }()};
    return texts[hebrew ? 1 : 0];
}

// The words of wideText, each valued on its own as numyx and the toolbar do.
const QList<QStringView>& words(bool hebrew) {
    static const QList<QStringView> lists[2] = {
        QStringView(wideText(false)).first(4 << 20).split(u' ', Qt::SkipEmptyParts),
        QStringView(wideText(true)).first(4 << 20).split(u' ', Qt::SkipEmptyParts)};
    return lists[hebrew ? 1 : 0];
}

dv::LetterRule ruleOf(const benchmark::State& state) {
    return state.range(1) ? dv::LetterRule::Letters : dv::LetterRule::Bytes;
}

void BM_Text(benchmark::State& state) {
    const QString& t = wideText(state.range(0) != 0);
    const dv::LetterRule rule = ruleOf(state);
    const dv::LetterTable& table = bothScripts();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.value(t, rule));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * t.size());
}

void BM_Words(benchmark::State& state) {
    const QList<QStringView>& list = words(state.range(0) != 0);
    const dv::LetterRule rule = ruleOf(state);
    const dv::LetterTable& table = bothScripts();
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (QStringView w : list)
            sum += table.value(w, rule);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * list.size());
}

// Arguments: the text (0 ASCII, 1 Hebrew), the rule (0 A-Z only, 1 every letter).
void sideBySide(benchmark::internal::Benchmark* b) {
    b->ArgNames({"hebrew", "letters"});
    for (int hebrew : {0, 1})
        for (int letters : {0, 1})
            b->Args({hebrew, letters});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Text)->Apply(sideBySide);
BENCHMARK(BM_Words)->Apply(sideBySide);
BENCHMARK(BM_LetterTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainByteSum)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
