/*
 * Stores letter values and sums them over texts, in unsigned arithmetic so that overflow wraps.
 * Setting a letter updates several derived forms together: per-byte contributions, byte planes for
 * the vector loop and pages of folded letters. Byte texts go through a scalar or an AVX2 loop with
 * equal results. When every letter counts, ASCII texts still take the byte path, and other texts
 * use pages made on demand from the folding rules. Those pages are a cache that valuing fills from
 * const methods, so a setter drops them first.
 */
#include "LetterTable.h"

#include "LetterFold.h"

#include <QChar>
#include <algorithm>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dv {

namespace {
constexpr bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr unsigned char asciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}
constexpr unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
} // namespace

void LetterTable::set(unsigned char key, std::int32_t value) {
    // Cached text pages hold copies of the values, so they would go stale after this change.
    m_textPages.clear();
    m_values[key] = value;
    m_present.set(key);
    // Other keys keep their stored value for at() and keys() but contribute 0. Page 1 must stay
    // equal to m_contribution for ASCII letters, or the two rules would disagree on them.
    if (isAsciiLetter(key))
        m_contribution[key] = m_pages[1][key] = static_cast<std::uint32_t>(value);
}

void LetterTable::setLetter(unsigned char key, std::int32_t value) {
    set(asciiUpper(key), value);
    set(asciiLower(key), value);
    // Runs after both cases are stored, since the lanes are derived from the contributions. Other
    // keys never reach the lanes.
    if (isAsciiLetter(key))
        rebuildLanes();
}

void LetterTable::setWideLetter(char32_t c, std::int32_t value) {
    const char32_t letter = firstFoldedLetter(c);
    // Also catches 0, the answer for a character without letters.
    if (letter < 0x80)
        return;
    const auto v = static_cast<std::uint32_t>(value);
    m_hasWide = true;
    m_textPages.clear();
    if (letter >= 0x10000) {
        // Insertion at the lower bound keeps the list sorted, which the binary search in
        // letterContribution relies on; a repeated letter overwrites its value.
        const auto at = std::lower_bound(m_wideAstral.begin(), m_wideAstral.end(), letter,
                                         [](const auto& e, char32_t l) { return e.first < l; });
        if (at != m_wideAstral.end() && at->first == letter)
            at->second = v;
        else
            m_wideAstral.insert(at, {letter, v});
        return;
    }
    std::uint16_t& page = m_pageIndex[letter >> 8];
    // Index 0 is the shared empty page and must never be written, so the first letter of a block
    // gets a page of its own. In a fresh table U+05D0 makes block 5 point to page 2 and fills cell
    // 0xD0.
    if (page == 0) {
        page = static_cast<std::uint16_t>(m_pages.size());
        m_pages.emplace_back().fill(0);
    }
    m_pages[page][letter & 0xFF] = v;
}

// Letter 0, meaning no letter, needs no test: it reads cell 0 of page 1, which no setter fills.
std::uint32_t LetterTable::letterContribution(char32_t letter) const {
    if (letter < 0x10000)
        return m_pages[m_pageIndex[letter >> 8]][letter & 0xFF];
    const auto at = std::lower_bound(m_wideAstral.begin(), m_wideAstral.end(), letter,
                                     [](const auto& e, char32_t l) { return e.first < l; });
    return at != m_wideAstral.end() && at->first == letter ? at->second : 0;
}

void LetterTable::rebuildLanes() {
    // Offsetting by the smallest letter value makes every entry non-negative, so small
    // signed values (the usual case) fit in one byte plane.
    // A letter without an entry is worth 0 and takes part like any other.
    std::int64_t lowest = std::int32_t(m_contribution['A']);
    for (int i = 1; i < 26; ++i)
        lowest = std::min<std::int64_t>(lowest, std::int32_t(m_contribution['A' + i]));
    Lanes lanes;
    lanes.bias = static_cast<std::uint32_t>(lowest);
    std::uint32_t highest = 0;
    for (int i = 0; i < 26; ++i) {
        // The difference is taken in 64 bits because two 32-bit values can lie further apart than
        // a signed 32-bit number holds; it still fits unsigned.
        const auto w = static_cast<std::uint32_t>(
            std::int64_t(std::int32_t(m_contribution['A' + i])) - lowest);
        highest = std::max(highest, w);
        for (int k = 0; k < 4; ++k)
            lanes.plane[k][i] = static_cast<std::uint8_t>(w >> (8 * k));
    }
    // Counts the bytes the largest offset needs. With values 13 down to -12 the bias is -12 and
    // the offsets run from 25 to 0, so one plane is enough. If all letters are worth the same, no
    // plane is needed and the bias alone carries the value.
    while (lanes.planes < 4 && (highest >> (8 * lanes.planes)) != 0)
        ++lanes.planes;
    m_lanes = lanes;
}

std::vector<unsigned char> LetterTable::keys() const {
    std::vector<unsigned char> out;
    for (int k = 0; k < 256; ++k)
        if (m_present.test(static_cast<std::size_t>(k)))
            out.push_back(static_cast<unsigned char>(k));
    return out;
}

#if defined(__x86_64__)
namespace {

// Values whole 32-byte blocks with AVX2 shuffles; returns the sum of the blocks and sets
// *done to the number of bytes consumed.
template <int Planes>
__attribute__((target("avx2"))) std::uint32_t valueBlocksAvx2(const unsigned char* p, std::size_t n,
                                                              const LetterTable::Lanes& lanes,
                                                              std::size_t* done) {
    // Letters 0-15 and 16-25 of each plane, repeated in both 128-bit lanes.
    alignas(32) std::uint8_t tables[4][2][32] = {};
    // The byte shuffle picks only within its own 128-bit half, so both halves need the same 16
    // entries.
    for (int k = 0; k < Planes; ++k)
        for (int i = 0; i < 26; ++i)
            tables[k][i / 16][i % 16] = tables[k][i / 16][16 + i % 16] = lanes.plane[k][i];
    __m256i low[4], high[4], acc[4];
    for (int k = 0; k < Planes; ++k) {
        low[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[k][0]));
        high[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(tables[k][1]));
        acc[k] = _mm256_setzero_si256();
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fold = _mm256_set1_epi8(char(0xDF));
    const __m256i letterA = _mm256_set1_epi8('A');
    const __m256i last = _mm256_set1_epi8(25);
    const __m256i fifteen = _mm256_set1_epi8(15);
    const __m256i one = _mm256_set1_epi8(1);
    __m256i letters = zero;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // Clearing bit 5 maps a-z onto A-Z and no other byte into that range.
        const __m256i idx = _mm256_sub_epi8(_mm256_and_si256(x, fold), letterA);
        // An unsigned minimum that leaves idx unchanged means idx is at most 25. Bytes below A
        // wrap to large numbers and fail: '@' gives 0xFF.
        const __m256i valid = _mm256_cmpeq_epi8(_mm256_min_epu8(idx, last), idx);
        // This comparison is signed, so idx from 128 up counts as not upper; the valid mask clears
        // those bytes in either case.
        const __m256i upper = _mm256_cmpgt_epi8(idx, fifteen);
        for (int k = 0; k < Planes; ++k) {
            const __m256i a = _mm256_shuffle_epi8(low[k], idx);
            // The shuffle uses the low four bits of an index below 128, so letters 16 to 25 read
            // entries 0 to 9 of the high table.
            const __m256i b = _mm256_shuffle_epi8(high[k], idx);
            const __m256i r = _mm256_and_si256(_mm256_blendv_epi8(a, b, upper), valid);
            // Summing against zero adds each group of eight bytes into a 64-bit counter, so byte
            // totals cannot overflow.
            acc[k] = _mm256_add_epi64(acc[k], _mm256_sad_epu8(r, zero));
        }
        // Counts the letters, since each one still lacks the bias.
        letters = _mm256_add_epi64(letters, _mm256_sad_epu8(_mm256_and_si256(valid, one), zero));
    }
    alignas(32) std::uint64_t lane[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane), letters);
    // Adds back what rebuildLanes subtracted. With 13 down to -12, "AZ" has offsets 25 + 0 and two
    // letters at -12, giving 1, which is 13 - 12. A negative bias is held modulo 2^32, and the
    // final cast keeps just those low 32 bits.
    std::uint64_t sum = std::uint64_t(lanes.bias) * (lane[0] + lane[1] + lane[2] + lane[3]);
    for (int k = 0; k < Planes; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(lane), acc[k]);
        sum += (lane[0] + lane[1] + lane[2] + lane[3]) << (8 * k);
    }
    *done = i;
    return static_cast<std::uint32_t>(sum);
}

// The processor is asked once; later calls reuse the answer.
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace
#endif

std::int32_t LetterTable::value(QByteArrayView text) const {
#if defined(__x86_64__)
    // Each vector call first builds its shuffle tables, a cost that shorter texts skip by going
    // straight to the scalar loop.
    constexpr qsizetype kVectorFrom = 64;
    if (text.size() >= kVectorFrom && hasAvx2()) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto n = static_cast<std::size_t>(text.size());
        std::size_t done = 0;
        std::uint32_t sum = 0;
        // The plane count is a template argument, so it selects an instance whose inner loops have
        // a fixed length.
        switch (m_lanes.planes) {
        case 0:
            sum = valueBlocksAvx2<0>(p, n, m_lanes, &done);
            break;
        case 1:
            sum = valueBlocksAvx2<1>(p, n, m_lanes, &done);
            break;
        case 2:
            sum = valueBlocksAvx2<2>(p, n, m_lanes, &done);
            break;
        case 3:
            sum = valueBlocksAvx2<3>(p, n, m_lanes, &done);
            break;
        default:
            sum = valueBlocksAvx2<4>(p, n, m_lanes, &done);
            break;
        }
        // The vector loop leaves fewer than 32 bytes over: of 70 bytes it takes 64, and the last 6
        // are summed here.
        sum += static_cast<std::uint32_t>(valueScalar(text.sliced(qsizetype(done))));
        return static_cast<std::int32_t>(sum);
    }
#endif
    return valueScalar(text);
}

std::int32_t LetterTable::value(QStringView text) const {
    // Long texts go through the byte path: Latin-1 turns every non-ASCII character into
    // a byte that is not an ASCII letter.
    if (text.size() >= 256)
        return value(QByteArrayView(text.toLatin1()));
    std::uint32_t sum = 0;
    for (QChar c : text)
        if (c.unicode() < 128)
            sum += m_contribution[c.unicode()];
    return static_cast<std::int32_t>(sum);
}

// A marker recognised by its address; its contents are never read as values.
const LetterTable::Page LetterTable::kSeveralPage{};

void LetterTable::TextPages::clear() {
    // Called on every change of the table, which no valuing runs alongside: most pages
    // were never made, and a plain look finds them.
    for (auto& page : pages) {
        const Page* p = page.load(std::memory_order_relaxed);
        if (!p)
            continue;
        page.store(nullptr, std::memory_order_relaxed);
        // The marker page is static and shared by all tables, so only pages made on the heap are
        // deleted.
        if (p != &kSeveralPage)
            delete p;
    }
}

const LetterTable::Page& LetterTable::textPage(unsigned high) const {
    auto made = std::make_unique<Page>();
    for (unsigned low = 0; low < 256; ++low) {
        const std::uint32_t folded = foldedLetterOf(char16_t(high << 8 | low));
        // One such unit turns the whole page into the marker, because a cell can hold neither
        // several letters nor half of a surrogate pair.
        if (folded == kSeveralLetters) {
            made.reset();
            break;
        }
        (*made)[low] = letterContribution(folded);
    }
    const Page* ready = made ? made.get() : &kSeveralPage;
    const Page* expected = nullptr;
    // Another thread valuing with this table may have made the same page first.
    if (!m_textPages.pages[high].compare_exchange_strong(expected, ready,
                                                         std::memory_order_acq_rel))
        return *expected;
    // Ownership passes to m_textPages, whose clear() deletes the page. A thread that lost the
    // exchange returns earlier, and its own copy is freed with made. For the marker page there is
    // nothing to release.
    made.release();
    return *ready;
}

LetterTable::Unit LetterTable::unitContribution(const char16_t* p, qsizetype left) const {
    const char16_t u = p[0];
    // Even on a marker page many units fold to one letter or none, and these need no decomposition
    // here.
    if (const std::uint32_t folded = foldedLetterOf(u); folded != kSeveralLetters)
        return {letterContribution(folded), 1};
    Unit unit{0, 1};
    char32_t c = u;
    // A pair is joined only if its second half lies within the text. A lone surrogate keeps width
    // 1, and foldedLetters finds no letters in it, so it adds 0 and the loop moves on.
    if (QChar::isHighSurrogate(u) && left > 1 && QChar::isLowSurrogate(p[1])) {
        c = QChar::surrogateToUcs4(u, p[1]);
        unit.width = 2;
    }
    char32_t letters[8];
    // Canonical decomposition of a Hangul syllable gives at most three letters, well within the
    // buffer.
    const int count = foldedLetters(c, letters, 8);
    for (int k = 0; k < count; ++k)
        unit.contribution += letterContribution(letters[k]);
    return unit;
}

std::int32_t LetterTable::valueLongLetters(const char16_t* p, qsizetype n) const {
    // A copy of the page list: the loop then reads plain memory.
    const Page* local[256];
    // The copied pointers stay valid during the loop, since pages are dropped only when the table
    // changes. Blocks without a page yet are filled in below as the text reaches them.
    for (unsigned h = 0; h < 256; ++h)
        local[h] = m_textPages.pages[h].load(std::memory_order_acquire);
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < n;) {
        const char16_t u = p[i];
        const Page* page = local[u >> 8];
        if (!page) [[unlikely]]
            page = local[u >> 8] = &textPage(u >> 8);
        if (page != &kSeveralPage) [[likely]] {
            sum += (*page)[u & 0xFF];
            ++i;
            continue;
        }
        const Unit unit = unitContribution(p + i, n - i);
        sum += unit.contribution;
        i += unit.width;
    }
    return static_cast<std::int32_t>(sum);
}

namespace {
// Whether every code unit is ASCII, looking at blocks of 64 so a text of another script
// is told at once.
bool isAscii(const char16_t* p, qsizetype n) {
    for (qsizetype i = 0; i < n; i += 64) {
        // OR-ing keeps any bit at or above 0x80 that a unit in the block has set, so one
        // comparison judges the whole block.
        char16_t any = 0;
        for (qsizetype j = i, end = std::min(n, i + 64); j < end; ++j)
            any |= p[j];
        if (any >= 0x80)
            return false;
    }
    return true;
}
} // namespace

std::int32_t LetterTable::valueLetters(QStringView text) const {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    // An ASCII text is worth what the byte rule gives: a word is summed by it while it is
    // checked, a long text goes its vector path.
    if (n < 64) {
        std::uint32_t bytes = 0;
        char16_t any = 0;
        for (qsizetype i = 0; i < n; ++i) {
            // The mask keeps the index in range before the unit is known to be ASCII. U+00E9 would
            // be summed as 'i' (0x69), but it also raises any to 0x80 or more, and the sum is then
            // discarded.
            bytes += m_contribution[p[i] & 0x7F];
            any |= p[i];
        }
        if (any < 0x80)
            return static_cast<std::int32_t>(bytes);
    } else if (isAscii(p, n)) {
        return value(text);
    }
    // Copying 256 page pointers pays off only over many units; shorter texts load them as they go.
    if (n >= 1024)
        return valueLongLetters(p, n);
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < n;) {
        const char16_t u = p[i];
        // Acquire pairs with the exchange in textPage, so a page made by another thread is seen
        // completely filled.
        const Page* page = m_textPages.pages[u >> 8].load(std::memory_order_acquire);
        if (!page) [[unlikely]]
            page = &textPage(u >> 8);
        if (page != &kSeveralPage) [[likely]] {
            sum += (*page)[u & 0xFF];
            ++i;
            continue;
        }
        const Unit unit = unitContribution(p + i, n - i);
        sum += unit.contribution;
        i += unit.width;
    }
    return static_cast<std::int32_t>(sum);
}

std::int32_t LetterTable::valueScalar(QByteArrayView text) const {
    // Unsigned sums wrap exactly like 32-bit two's-complement addition. Four independent
    // accumulators keep the loads from waiting on one another.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto n = static_cast<std::size_t>(text.size());
    const std::uint32_t* t = m_contribution.data();
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += t[p[i]];
        s1 += t[p[i + 1]];
        s2 += t[p[i + 2]];
        s3 += t[p[i + 3]];
    }
    // Up to three bytes remain after the groups of four.
    for (; i < n; ++i)
        s0 += t[p[i]];
    return static_cast<std::int32_t>(s0 + s1 + s2 + s3);
}

} // namespace dv
