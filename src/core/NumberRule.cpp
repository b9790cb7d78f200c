/*
 * Parses byte and UTF-16 texts with one shared template, so both give the same number for the same
 * ASCII characters.
 */
#include "NumberRule.h"

namespace dv {

namespace {
template <class Char> std::int32_t parse(const Char* p, qsizetype n) {
    qsizetype i = 0;
    auto isSpace = [](auto c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < n && isSpace(p[i]))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    // Unsigned, so long inputs wrap: "4294967297" gives 1.
    std::uint32_t value = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(p[i] - '0');
    // Negating unsigned also handles "-2147483648", whose digits alone exceed the signed range.
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}
} // namespace

std::int32_t parseNumber(QByteArrayView text) {
    return parse(text.data(), text.size());
}

std::int32_t parseNumber(QStringView text) {
    return parse(text.utf16(), text.size());
}

} // namespace dv
