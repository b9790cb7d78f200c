/*
 * Converts identifiers to and from braced text by way of QUuid, whose fields match data1 to data4
 * one for one.
 */
#include "Guid.h"

#include <QUuid>

namespace com {

namespace {

QUuid toUuid(const Guid& g) {
    const auto& b = g.data4;
    return QUuid(g.data1, g.data2, g.data3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

} // namespace

std::optional<Guid> Guid::parse(QStringView text) {
    // QUuid also reads the forms without braces; identifiers here always carry them.
    if (text.size() != 38 || !text.startsWith(u'{') || !text.endsWith(u'}'))
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // QUuid also returns null for malformed text, so a null result counts as parsed only when the
    // text spells out the all-zero identifier.
    if (id.isNull() && text != u"{00000000-0000-0000-0000-000000000000}")
        return std::nullopt;
    Guid g;
    g.data1 = id.data1;
    g.data2 = id.data2;
    g.data3 = id.data3;
    std::copy(std::begin(id.data4), std::end(id.data4), g.data4.begin());
    return g;
}

QString Guid::toString() const {
    return toUuid(*this).toString(QUuid::WithBraces).toUpper();
}

} // namespace com
