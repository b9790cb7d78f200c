#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace dv {

// Writes to out (at most capacity of them) the letters that the character c counts as when
// every letter counts: its canonical decomposition without combining marks, each character
// simply case-folded, non-letters left out. Returns how many there are: usually one, none
// for a mark, digit, sign or surrogate, several only for characters that decompose into
// several letters (Hangul syllables).
int foldedLetters(char32_t c, char32_t* out, int capacity);

// The first of them, 0 when there is none.
char32_t firstFoldedLetter(char32_t c);

// What foldedLetterOf gives for a code unit that needs foldedLetters: it counts as several
// letters, or is a surrogate.
inline constexpr std::uint32_t kSeveralLetters = 0xFFFFFFFFu;

namespace detail {
using FoldBlock = std::array<std::uint32_t, 256>;
extern std::array<std::atomic<const FoldBlock*>, 256> g_foldBlocks;
const FoldBlock& makeFoldBlock(unsigned high);
} // namespace detail

// The one folded letter of a BMP code unit, 0 when it counts as none, or kSeveralLetters.
// Looked up in a table that is built on first use, one block of 256 code units at a time.
inline std::uint32_t foldedLetterOf(char16_t unit) {
    const unsigned high = unsigned(unit) >> 8;
    const detail::FoldBlock* block = detail::g_foldBlocks[high].load(std::memory_order_acquire);
    return (block ? *block : detail::makeFoldBlock(high))[unit & 0xFF];
}

} // namespace dv
