/*
 * Splits a resource address into library path and number, and passes the building of addresses on
 * to dv.
 */
#include "ResAddress.h"

#include "navigation/PageAddress.h"

namespace host {

std::optional<ResAddress> parseResAddress(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String(kResScheme) || !url.host().isEmpty() ||
        url.hasQuery() || !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    // Decoding turns %23 into '#', so "/opt/a.so/%23101" gives "/opt/a.so" and 101. A bare '#'
    // would start the fragment and leave the number empty.
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at 0, as in "/101", leaves no library path.
    if (slash <= 0 || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringView number = QStringView(path).mid(slash + 1);
    if (number.startsWith(QLatin1Char('#')))
        number = number.mid(1);
    // Decimal digits only: no sign, no blanks, no leading zero, within 32 bits.
    if (number.isEmpty() || number.size() > 9 || number.front() == QLatin1Char('0'))
        return std::nullopt;
    for (QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // At most nine digits, so toInt() cannot overflow.
    return ResAddress{path.left(slash), number.toInt()};
}

QString pageAddress(const QString& library, int id) {
    return dv::pageAddress(library, id);
}

QString contentAddress(const QString& library, int id) {
    return dv::contentAddress(library, id);
}

} // namespace host
