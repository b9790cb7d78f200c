#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace dv {

// A cypher's letter table: one signed 32-bit value per 8-bit key. Keys are case-sensitive
// bytes; only ASCII letters ever contribute to a value. Stored flat, so valuing a text is
// one indexed load per byte.
class LetterTable {
public:
    // Stores value under the upper- and lower-case form of key (ASCII mapping only).
    void setLetter(unsigned char key, std::int32_t value);

    bool contains(unsigned char key) const { return m_present.test(key); }
    std::int32_t at(unsigned char key) const { return m_values[key]; }
    // The stored keys in ascending order, as the ordered map they stand for.
    std::vector<unsigned char> keys() const;

    // Sum of the values of the text's ASCII letters, wrapping in 32 bits.
    std::int32_t value(QByteArrayView text) const;
    // The same for UTF-16 text: only code units below 128 can be ASCII letters, so this
    // equals valuing the text's UTF-8 bytes.
    std::int32_t value(QStringView text) const;

    // The portable loop, kept callable so tests can hold the vector path against it.
    std::int32_t valueScalar(QByteArrayView text) const;

private:
    void set(unsigned char key, std::int32_t value);
    void rebuildLanes();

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
};

} // namespace dv
