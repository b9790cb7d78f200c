// numyx value: the values of texts under a cypher, from arguments or in bulk from lines.
#include "Command.h"
#include "Session.h"
#include "flows/Flows.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What each byte adds to a value, read from the cypher once: only ASCII letters count under
// the byte rule, so one value per letter is the whole table. A line with a byte beyond
// ASCII goes through the cypher itself, which knows whether every letter counts.
struct ByteTable {
    std::array<std::uint32_t, 256> add{};
    bool usable = false;
};

ByteTable probeLetters(const dv::flows::Valuer& value) {
    ByteTable t;
    for (char c = 'A'; c <= 'Z'; ++c)
        for (const char letter : {c, char(c - 'A' + 'a')}) {
            const std::optional<std::int32_t> v = value(QString(QLatin1Char(letter)));
            if (!v)
                return t;
            t.add[static_cast<unsigned char>(letter)] = std::uint32_t(*v);
        }
    t.usable = true;
    return t;
}

// Values each line of standard input, straight from its bytes; output is written in
// large blocks.
void valueLines(const dv::flows::Valuer& value) {
    const ByteTable table = probeLetters(value);
    std::string output;
    output.reserve((1u << 16) + 16);
    auto put = [&](const char* line, std::size_t size) {
        if (size > 0 && line[size - 1] == '\r')
            --size;
        std::int32_t v = 0;
        bool ascii = table.usable;
        if (ascii) {
            std::uint32_t sum = 0;
            unsigned char high = 0;
            for (std::size_t i = 0; i < size; ++i) {
                const auto b = static_cast<unsigned char>(line[i]);
                sum += table.add[b];
                high |= b;
            }
            ascii = high < 0x80;
            v = std::int32_t(sum);
        }
        if (!ascii)
            v = value(QString::fromUtf8(line, qsizetype(size))).value_or(0);
        char buf[16];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        (void)ec;
        output.append(buf, end);
        output.push_back('\n');
        if (output.size() >= (1u << 16)) {
            std::fwrite(output.data(), 1, output.size(), stdout);
            output.clear();
        }
    };
    std::vector<char> buf(1 << 20);
    std::string carry;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), stdin)) > 0) {
        const char* p = buf.data();
        const char* const stop = p + n;
        while (const auto* nl =
                   static_cast<const char*>(std::memchr(p, '\n', std::size_t(stop - p)))) {
            if (carry.empty()) {
                put(p, std::size_t(nl - p));
            } else {
                carry.append(p, std::size_t(nl - p));
                put(carry.data(), carry.size());
                carry.clear();
            }
            p = nl + 1;
        }
        carry.append(p, std::size_t(stop - p));
    }
    if (!carry.empty())
        put(carry.data(), carry.size());
    std::fwrite(output.data(), 1, output.size(), stdout);
}

class Value : public Command {
public:
    Value()
        : Command(QStringLiteral("value"),
                  QStringLiteral("value each TEXT (or each line of standard input) under the "
                                 "built-in cypher GoN or a stored cypher"),
                  {{QStringLiteral("TEXT"), true, true}},
                  {{QStringLiteral("cypher"), QStringLiteral("the cypher to value with"),
                    QStringLiteral("NAME")},
                   {QStringLiteral("all"),
                    QStringLiteral("value each TEXT under every cypher, GoN first: one line "
                                   "\"CYPHER<tab>VALUE\" each, a blank line between texts")}}) {}

protected:
    int execute(const Line& line, Session& session) const override {
        if (line.isSet(QStringLiteral("all")))
            return valueUnderEveryCypher(line, session);
        const auto value =
            cypherFor(session, line.value(QStringLiteral("cypher"), dv::flows::kBuiltInCypher));
        if (line.positional.isEmpty()) {
            valueLines(value);
            return 0;
        }
        QString text;
        for (const QString& t : line.positional)
            text += QString::number(value(t).value_or(0)) + QLatin1Char('\n');
        out(text);
        return 0;
    }

private:
    static int valueUnderEveryCypher(const Line& line, Session& session) {
        if (line.isSet(QStringLiteral("cypher")))
            throw Usage{QStringLiteral("--all values under every cypher: give no --cypher")};
        if (line.positional.isEmpty())
            throw Usage{QStringLiteral("--all values the TEXT arguments: give at least one")};
        QString text;
        for (const QString& t : line.positional) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            for (const dv::flows::CypherValue& v :
                 dv::flows::valuesUnderEveryCypher(session.builtIn(), &session.cyphers(), t))
                text += escaped(v.cypher) + QLatin1Char('\t') +
                        QString::number(v.value.value_or(0)) + QLatin1Char('\n');
        }
        out(text);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> makeValue() {
    return std::make_unique<Value>();
}
