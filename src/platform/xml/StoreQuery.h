#pragma once

#include <QByteArray>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace xml {

// The query forms the stores pass, answered from the store's own element list and indexes
// instead of the XPath engine: NAME, NAME[k] and NAME[C and C ...] (optionally followed by
// [k]), where each C is `@A = literal`, `string(@A) = literal` or `@A = number`, and a literal
// is a quoted text or a concat() of such. Anything else goes to the XPath engine; both give
// the same nodes in the same order.
struct SimpleQuery {
    struct Condition {
        QByteArray attribute;
        // string(@A): an absent attribute reads as the empty text.
        bool absentIsEmpty = false;
        // @A = number: the attribute's XPath number is compared.
        bool numeric = false;
        QByteArray text;
        double number = 0;
    };
    QByteArray name;
    std::vector<Condition> conditions;
    // [k]: the k-th match (1-based); 0 selects nothing.
    std::optional<std::int64_t> nth;
};

// The query as a SimpleQuery; nothing when it has another form.
std::optional<SimpleQuery> parseSimpleQuery(QStringView query);

// What XPath's number() gives for an attribute text: NaN unless it is optional white space,
// an optional minus, digits with an optional fraction, and optional white space.
double xpathNumber(const char* text);

// Whether the element's attributes meet the condition.
bool meets(const char* value, bool present, const SimpleQuery::Condition& c);

} // namespace xml
