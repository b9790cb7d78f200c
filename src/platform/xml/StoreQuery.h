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

// A multiset of (hash, id) pairs in one open-addressed table: one probe sequence per
// insert or lookup instead of a node allocation each, which at a million entries is what
// building the index costs. An entry keeps 32 bits of the hash and an id below kIdLimit
// (8 bytes, 16 MB at a million entries): callers compare the texts of what it names anyway.
class HashIndex {
public:
    void clear();
    void reserve(std::size_t count);
    // Ids from here on do not fit an entry.
    static constexpr std::uint64_t kIdLimit = 0xFFFFFFF0u;
    void insert(std::uint64_t hash, std::uint64_t id);
    // Removes one pair; false when it is not there.
    bool erase(std::uint64_t hash, std::uint64_t id);
    // Calls f(id) for every pair with this hash, in no particular order.
    template <class F> void forEach(std::uint64_t hash, F&& f) const {
        if (m_slots.empty())
            return;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = spread(hash) & mask;; i = (i + 1) & mask) {
            const Entry& e = m_slots[i];
            if (e.id == kEmpty)
                return;
            if (e.id != kGone && e.hash == std::uint32_t(hash))
                f(std::uint64_t(e.id));
        }
    }

private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
    static constexpr std::uint32_t kGone = kEmpty - 1;
    struct Entry {
        std::uint32_t hash = 0;
        std::uint32_t id = kEmpty;
    };
    // From the 32 bits an entry keeps, so that a grown table places entries as lookups do.
    static std::uint64_t spread(std::uint64_t h) {
        return std::uint64_t(std::uint32_t(h)) * 0x9E3779B97F4A7C15ull >> 17;
    }
    void grow(std::size_t capacity);

    std::vector<Entry> m_slots;
    std::size_t m_used = 0; // live and gone entries
};

} // namespace xml
