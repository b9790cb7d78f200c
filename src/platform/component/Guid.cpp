#include "Guid.h"

namespace com {

std::optional<Guid> Guid::parse(QStringView text) {
    if (text.size() != 38)
        return std::nullopt;
    char ascii[38];
    for (qsizetype i = 0; i < 38; ++i) {
        char16_t c = text[i].unicode();
        if (c > 0x7f)
            return std::nullopt;
        ascii[i] = static_cast<char>(c);
    }
    return parse(std::string_view(ascii, 38));
}

QString Guid::toString() const {
    auto hex = [](std::uint64_t v, int width) {
        return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
    };
    QString s = QLatin1Char('{') + hex(data1, 8) + QLatin1Char('-') + hex(data2, 4) +
                QLatin1Char('-') + hex(data3, 4) + QLatin1Char('-');
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += QLatin1Char('-');
        s += hex(data4[i], 2);
    }
    return s + QLatin1Char('}');
}

} // namespace com
