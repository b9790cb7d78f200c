/*
 * Reads a small subset of XPath into a SimpleQuery, tests attribute values against its conditions,
 * and keeps a hash table of ids. parseSimpleQuery() drives the Reader over an element name, then a
 * position or conditions joined by "and", which a position may follow; it returns nothing for a
 * query that goes beyond this. meets() applies one condition to one value and leaves numbers to
 * xpathNumber(). HashIndex uses open addressing with linear probing: insert() and grow() call each
 * other, and erase() leaves marks that stay until the table is rebuilt or cleared.
 */
#include "StoreQuery.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace xml {

namespace {

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isNameStart(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNameChar(QChar c) {
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// A recursive-descent reader over the query text; every method leaves the position after
// what it read, or returns false.
struct Reader {
    QStringView s;
    qsizetype i = 0;

    void spaces() {
        while (i < s.size() && isSpace(s[i]))
            ++i;
    }
    // Does not look at what follows the match, so "and" also matches the start of "android"; a
    // caller that needs a whole word checks that itself.
    bool take(QStringView word) {
        spaces();
        if (!s.sliced(i).startsWith(word))
            return false;
        i += word.size();
        return true;
    }
    bool name(QByteArray& out) {
        spaces();
        if (i >= s.size() || !isNameStart(s[i]))
            return false;
        const qsizetype start = i;
        while (i < s.size() && isNameChar(s[i]))
            ++i;
        out = s.sliced(start, i - start).toUtf8();
        return true;
    }
    // Appends to out, which is how the parts of a concat() join: concat('a', "'", 'b') gives a'b.
    // A quoted part has no escapes and ends at the next quote of its kind.
    bool literal(QString& out) {
        spaces();
        if (i < s.size() && (s[i] == u'\'' || s[i] == u'"')) {
            const QChar quote = s[i];
            const qsizetype end = s.indexOf(quote, i + 1);
            if (end < 0)
                return false;
            out += s.sliced(i + 1, end - i - 1);
            i = end + 1;
            return true;
        }
        if (!take(u"concat("))
            return false;
        int parts = 0;
        do {
            if (!literal(out))
                return false;
            ++parts;
        } while (take(u","));
        return parts >= 2 && take(u")");
    }
    bool integer(std::int64_t& out, bool allowMinus) {
        spaces();
        bool negative = false;
        if (allowMinus && i < s.size() && s[i] == u'-') {
            negative = true;
            ++i;
            spaces();
        }
        const qsizetype start = i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && i - start < 15)
            ++i;
        // A 16th digit or a decimal point refuses the number instead of cutting it short. Up to 15
        // digits convert to double exactly.
        if (i == start || (i < s.size() && ((s[i] >= u'0' && s[i] <= u'9') || s[i] == u'.')))
            return false;
        out = s.sliced(start, i - start).toLongLong();
        if (negative)
            out = -out;
        return true;
    }
    bool condition(SimpleQuery::Condition& c) {
        if (take(u"string(")) {
            c.absentIsEmpty = true;
            if (!take(u"@") || !name(c.attribute) || !take(u")"))
                return false;
        } else if (!take(u"@") || !name(c.attribute)) {
            return false;
        }
        if (!take(u"="))
            return false;
        spaces();
        if (i < s.size() && (s[i] == u'-' || (s[i] >= u'0' && s[i] <= u'9'))) {
            std::int64_t n = 0;
            if (c.absentIsEmpty || !integer(n, true))
                return false;
            c.numeric = true;
            c.number = double(n);
            return true;
        }
        QString text;
        if (!literal(text))
            return false;
        c.text = text.toUtf8();
        return true;
    }
};

} // namespace

std::optional<SimpleQuery> parseSimpleQuery(QStringView query) {
    Reader r{query};
    SimpleQuery q;
    if (!r.name(q.name))
        return std::nullopt;
    if (r.take(u"[")) {
        std::int64_t k = 0;
        // Tried on a copy, because a method that fails does not put the position back: "[5]" sets
        // nth to 5, while for "[@id=5]" r still stands after the bracket.
        Reader probe = r;
        if (probe.integer(k, false) && probe.take(u"]")) {
            q.nth = k;
            r = probe;
        } else {
            do {
                SimpleQuery::Condition c;
                if (!r.condition(c))
                    return std::nullopt;
                q.conditions.push_back(std::move(c));
                // "and" must stand as a word of its own.
                r.spaces();
            } while (r.take(u"and") && r.i < query.size() && isSpace(query[r.i]));
            // An "and" with no blank after it also ends the loop, and is then refused here.
            if (!r.take(u"]"))
                return std::nullopt;
            if (r.take(u"[")) {
                if (!r.integer(k, false) || !r.take(u"]"))
                    return std::nullopt;
                q.nth = k;
            }
        }
    }
    r.spaces();
    if (r.i != query.size())
        return std::nullopt;
    return q;
}

// Needs at least one digit: "5." and ".5" are numbers, while "", "+5" and "1e3" give NaN. NaN
// equals nothing, so a numeric condition on such text is not met.
double xpathNumber(const char* text) {
    const char* p = text;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (space(*p))
        ++p;
    const char* start = p;
    if (*p == '-')
        ++p;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            digits = true;
        }
    }
    const char* end = p;
    while (space(*p))
        ++p;
    if (!digits || *p != '\0')
        return std::numeric_limits<double>::quiet_NaN();
    // A whole number of up to 15 digits is exact as a double: what strtod gives.
    const bool negative = *start == '-';
    const char* digit = start + negative;
    if (end - digit <= 15 && std::all_of(digit, end, [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t value = 0;
        for (const char* d = digit; d != end; ++d)
            value = value * 10 + (*d - '0');
        // Negating after the conversion keeps "-0" a negative zero, as strtod does; an integer
        // would lose the sign.
        return negative ? -double(value) : double(value);
    }
    return std::strtod(std::string(start, end).c_str(), nullptr);
}

// value is read even when present is false and absentIsEmpty is set, so it must then point to an
// empty string, not be null.
bool meets(const char* value, bool present, const SimpleQuery::Condition& c) {
    if (!present && !c.absentIsEmpty)
        return false;
    if (c.numeric)
        return xpathNumber(value) == c.number;
    return std::strlen(value) == size_t(c.text.size()) &&
           std::memcmp(value, c.text.constData(), size_t(c.text.size())) == 0;
}

void HashIndex::clear() {
    m_slots.clear();
    m_used = 0;
}

// The capacity stays a power of two because probing masks with size - 1. A count of 100 gives 256
// slots.
void HashIndex::reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    if (capacity > m_slots.size())
        grow(capacity);
}

void HashIndex::grow(std::size_t capacity) {
    // Reinserting drops the removed entries. Only the low 32 bits of a hash are stored, so
    // spread() must depend on no others, or erase() would miss entries after a rebuild.
    std::vector<Entry> old = std::move(m_slots);
    m_slots.assign(capacity, Entry{});
    m_used = 0;
    for (const Entry& e : old)
        if (e.id != kEmpty && e.id != kGone)
            insert(e.hash, e.id);
}

void HashIndex::insert(std::uint64_t hash, std::uint64_t id) {
    // At most half full, counting removed entries, so that every probe ends soon.
    if ((m_used + 1) * 2 > m_slots.size()) {
        // Sized by live entries alone: with 16 slots and 8 used, the ninth insert makes 64 slots
        // if all 8 are live, but stays at 16 if only 3 are.
        std::size_t live = 0;
        for (const Entry& e : m_slots)
            live += e.id != kEmpty && e.id != kGone;
        std::size_t capacity = 16;
        while (capacity < (live + 1) * 4)
            capacity *= 2;
        grow(capacity);
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = spread(hash) & mask;
    while (m_slots[i].id != kEmpty)
        i = (i + 1) & mask;
    // The id is cut to 32 bits, so it must fit in them and differ from kEmpty and kGone.
    // Duplicates are not looked for.
    m_slots[i] = {std::uint32_t(hash), std::uint32_t(id)};
    ++m_used;
}

bool HashIndex::erase(std::uint64_t hash, std::uint64_t id) {
    if (m_slots.empty())
        return false;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = spread(hash) & mask; m_slots[i].id != kEmpty; i = (i + 1) & mask)
        if (m_slots[i].id == id && m_slots[i].hash == std::uint32_t(hash)) {
            // Marked as gone, not empty, since an empty slot would end the probe for entries
            // placed further along.
            m_slots[i].id = kGone;
            return true;
        }
    return false;
}

} // namespace xml
