#include "LetterTable.h"

namespace dv {

namespace {
constexpr bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr unsigned char asciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
constexpr unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
} // namespace

void LetterTable::set(unsigned char key, std::int32_t value) {
    m_values[key] = value;
    m_present.set(key);
    if (isAsciiLetter(key))
        m_contribution[key] = static_cast<std::uint32_t>(value);
}

void LetterTable::setLetter(unsigned char key, std::int32_t value) {
    set(asciiUpper(key), value);
    set(asciiLower(key), value);
}

std::vector<unsigned char> LetterTable::keys() const {
    std::vector<unsigned char> out;
    for (int k = 0; k < 256; ++k)
        if (m_present.test(static_cast<std::size_t>(k)))
            out.push_back(static_cast<unsigned char>(k));
    return out;
}

std::int32_t LetterTable::value(QByteArrayView text) const {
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
    for (; i < n; ++i)
        s0 += t[p[i]];
    return static_cast<std::int32_t>(s0 + s1 + s2 + s3);
}

} // namespace dv
