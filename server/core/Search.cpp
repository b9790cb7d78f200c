/*
 * Turns a query string into a Search, or into a Rejection at the first parameter that breaks its
 * rule. Parameters are taken in order, so a repeated one overrides the earlier, and unknown names
 * are ignored.
 */
#include "Search.h"

namespace dv::server {

namespace {

// Deepest page reachable by offset; deeper paging would scan the whole table.
constexpr std::int32_t maxOffset = 1'000'000;

} // namespace

std::variant<Search, Rejection> parseSearch(QByteArrayView query, int defaultLimit, int maxLimit) {
    Search s;
    s.limit = defaultLimit;
    for (const QueryItem& item : parseQuery(query)) {
        if (item.name == QLatin1StringView("value")) {
            if (item.value.isEmpty())
                continue; // the page's form sends an empty field
            // Spaces around a typed number are dropped, so " 42 " is read as 42. A field of spaces
            // alone is not empty above, trims to nothing and is rejected.
            const auto v = parseValue(item.value.trimmed());
            if (!v)
                return Rejection{QStringLiteral("the value is not a decimal 32-bit integer")};
            s.value = v;
        } else if (item.name == QLatin1StringView("cypher")) {
            s.cypher = item.value;
        } else if (item.name == QLatin1StringView("word")) {
            s.wordPrefix = item.value;
        } else if (item.name == QLatin1StringView("limit")) {
            const auto v = parseValue(item.value);
            // An empty limit is rejected too, unlike an empty value, because parseValue() finds no
            // digits in it. The offset below behaves the same, and 1000000 itself is still
            // accepted there.
            if (!v || *v < 1 || *v > maxLimit)
                return Rejection{
                    QStringLiteral("the limit is not a number from 1 to %1").arg(maxLimit)};
            s.limit = *v;
        } else if (item.name == QLatin1StringView("offset")) {
            const auto v = parseValue(item.value);
            if (!v || *v < 0 || *v > maxOffset)
                return Rejection{
                    QStringLiteral("the offset is not a number from 0 to %1").arg(maxOffset)};
            s.offset = *v;
        }
    }
    return s;
}

} // namespace dv::server
