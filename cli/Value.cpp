// numyx value: the values of texts under a cypher, from arguments or in bulk from lines.
#include "Command.h"
#include "Session.h"
#include "flows/Flows.h"

#include <array>
#include <charconv>
#include <cstdio>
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

// Writes the values out in large blocks.
class Output {
public:
    ~Output() { flush(); }
    void put(std::int32_t v) {
        if (m_used > sizeof m_buf - 16)
            flush();
        m_used = std::size_t(std::to_chars(m_buf + m_used, m_buf + sizeof m_buf, v).ptr - m_buf);
        m_buf[m_used++] = '\n';
    }
    void flush() {
        std::fwrite(m_buf, 1, m_used, stdout);
        m_used = 0;
    }

private:
    char m_buf[1 << 16];
    std::size_t m_used = 0;
};

// Values each line of standard input, straight from its bytes in one pass: a carriage
// return and every other byte that is no letter add nothing, so only a line with a byte
// beyond ASCII needs its text.
void valueLines(const dv::flows::Valuer& value) {
    const ByteTable table = probeLetters(value);
    // Without the letters' values every line goes through the cypher.
    const unsigned char forceText = table.usable ? 0 : 0x80;
    Output out;
    std::vector<char> buf(1 << 20);
    // The part of a line that began in an earlier block.
    std::string carry;
    std::uint32_t sum = 0;
    unsigned char high = forceText;
    // A line with a byte beyond ASCII, valued by the cypher from its text.
    auto textLine = [&](const char* begin, const char* end) {
        if (!carry.empty())
            carry.append(begin, std::size_t(end - begin));
        const char* p = carry.empty() ? begin : carry.data();
        std::size_t n = carry.empty() ? std::size_t(end - begin) : carry.size();
        if (n > 0 && p[n - 1] == '\r')
            --n;
        out.put(value(QString::fromUtf8(p, qsizetype(n))).value_or(0));
    };
    auto lineEnds = [&](const char* begin, const char* end) {
        if (high < 0x80)
            out.put(std::int32_t(sum));
        else
            textLine(begin, end);
        if (!carry.empty())
            carry.clear();
        sum = 0;
        high = forceText;
    };
    std::size_t n;
    bool pending = false;
    while ((n = std::fread(buf.data(), 1, buf.size(), stdin)) > 0) {
        const char* line = buf.data();
        const char* const stop = line + n;
        for (const char* p = line; p < stop; ++p) {
            const auto b = static_cast<unsigned char>(*p);
            if (b != '\n') {
                sum += table.add[b];
                high |= b;
                continue;
            }
            lineEnds(line, p);
            line = p + 1;
        }
        carry.append(line, std::size_t(stop - line));
        pending = !carry.empty();
    }
    if (pending)
        lineEnds(carry.data() + carry.size(), carry.data() + carry.size());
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
