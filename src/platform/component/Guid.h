#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace com {

// A class or interface identifier, written as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Parses the braced form at compile time; a malformed literal does not compile.
    static consteval Guid literal(std::string_view text) {
        auto parsed = parse(text);
        if (!parsed)
            throw std::invalid_argument("malformed GUID literal");
        return *parsed;
    }

    // Parses "{8-4-4-4-12}" (hex digits of either case); the braces are required.
    static constexpr std::optional<Guid> parse(std::string_view text);
    static std::optional<Guid> parse(QStringView text);

    // Upper-case braced form, as the registry and the type library show it.
    QString toString() const;
    bool isNull() const { return *this == Guid{}; }

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

namespace detail {
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace detail

constexpr std::optional<Guid> Guid::parse(std::string_view text) {
    // Positions of the dashes in the braced 38-character form.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t pos = 1;
    for (std::size_t i = 0; i < 16; ++i) {
        if (pos == 9 || pos == 14 || pos == 19 || pos == 24) {
            if (text[pos] != '-')
                return std::nullopt;
            ++pos;
        }
        int hi = detail::hexValue(text[pos]);
        int lo = detail::hexValue(text[pos + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    if (pos != 37)
        return std::nullopt;
    Guid g;
    g.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
              (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

} // namespace com

template <> struct std::hash<com::Guid> {
    std::size_t operator()(const com::Guid& g) const noexcept {
        std::size_t h = g.data1;
        h = h * 1000003u ^ g.data2;
        h = h * 1000003u ^ g.data3;
        for (auto b : g.data4)
            h = h * 1000003u ^ b;
        return h;
    }
};
