#pragma once

#include "LetterRule.h"

#include <QByteArrayView>
#include <QStringView>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <vector>

namespace dv {

// A cypher's letter table: one signed 32-bit value per 8-bit key. Keys are case-sensitive
// bytes; under the byte rule only ASCII letters ever contribute to a value. Stored flat, so
// valuing a text is one indexed load per byte. Beside the bytes, the letters beyond ASCII
// that count when every letter counts, keyed by their folded form.
class LetterTable {
public:
    // Stores value under the upper- and lower-case form of key (ASCII mapping only).
    void setLetter(unsigned char key, std::int32_t value);
    // Stores value under the folded letter of c when that is a letter beyond ASCII. A
    // character that folds to an ASCII letter (é to e) sets nothing, so that every ASCII
    // text keeps its value under either rule.
    void setWideLetter(char32_t c, std::int32_t value);
    // Whether some letter counts only when every letter counts.
    bool hasLettersBeyondAscii() const { return m_hasWide; }

    bool contains(unsigned char key) const { return m_present.test(key); }
    std::int32_t at(unsigned char key) const { return m_values[key]; }
    // The stored keys in ascending order, as the ordered map they stand for.
    std::vector<unsigned char> keys() const;

    // Sum of the values of the text's ASCII letters, wrapping in 32 bits.
    std::int32_t value(QByteArrayView text) const;
    // The same for UTF-16 text: only code units below 128 can be ASCII letters, so this
    // equals valuing the text's UTF-8 bytes.
    std::int32_t value(QStringView text) const;

    // The text's value under a rule: the byte rule above, or every letter counting.
    std::int32_t value(QStringView text, LetterRule rule) const {
        return rule == LetterRule::Letters ? valueLetters(text) : value(text);
    }
    std::int32_t valueLetters(QStringView text) const;

    // The portable loop, kept callable so tests can hold the vector path against it.
    std::int32_t valueScalar(QByteArrayView text) const;

private:
    void set(unsigned char key, std::int32_t value);
    void rebuildLanes();
    // What a folded letter adds when every letter counts.
    std::uint32_t letterContribution(char32_t letter) const;

    std::array<std::int32_t, 256> m_values{};
    // What valuing adds per byte: the letter's value, or 0 for anything that never counts.
    std::array<std::uint32_t, 256> m_contribution{};
    std::bitset<256> m_present;

public:
    // The 26 letters folded to one case (every letter is stored in both cases with one
    // value) as byte planes for 16-entry shuffle lookups: letter i is worth
    // bias + sum over k of plane[k][i] << 8k.
    struct Lanes {
        std::uint8_t plane[4][26]{};
        int planes = 0;
        std::uint32_t bias = 0;
    };

private:
    Lanes m_lanes;

    // What each folded letter of the BMP adds when every letter counts, in pages of 256
    // letters: m_pageIndex names each page's place in m_pages, where page 0 (the ASCII
    // letters, as m_contribution has them, and Latin-1) is always at 1 and every page
    // without letters shares the empty page at 0. A lookup is two loads and no branch.
    using Page = std::array<std::uint32_t, 256>;
    static constexpr std::array<std::uint16_t, 256> firstPageIndex() {
        std::array<std::uint16_t, 256> index{};
        index[0] = 1;
        return index;
    }
    std::array<std::uint16_t, 256> m_pageIndex = firstPageIndex();
    std::vector<Page> m_pages = std::vector<Page>(2);
    // Letters beyond the BMP, ordered by letter.
    std::vector<std::pair<char32_t, std::uint32_t>> m_wideAstral;
    bool m_hasWide = false;

    // What each code unit of one page of text adds, folding and lookup in one load: made
    // when a text first holds a unit of the page, dropped when the table changes, never
    // copied. A page with surrogates or characters of several letters is kSeveralPage, and
    // its units are valued one by one.
    class TextPages {
    public:
        TextPages() = default;
        TextPages(const TextPages&) {}
        TextPages& operator=(const TextPages&) {
            clear();
            return *this;
        }
        ~TextPages() { clear(); }
        void clear();
        std::array<std::atomic<const Page*>, 256> pages{};
    };
    static const Page kSeveralPage;
    // Makes the text page of the code units high << 8 to high << 8 | 0xFF.
    const Page& textPage(unsigned high) const;
    // The contribution of the character at p[0], in a page of kSeveralPage, and its width
    // in code units (2 for a surrogate pair).
    struct Unit {
        std::uint32_t contribution;
        int width;
    };
    Unit unitContribution(const char16_t* p, qsizetype left) const;
    // valueLetters for a long text that is not all ASCII.
    std::int32_t valueLongLetters(const char16_t* p, qsizetype n) const;
    mutable TextPages m_textPages;
};

} // namespace dv
