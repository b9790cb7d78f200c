// numyx value: the values of texts under a cypher, from arguments or in bulk from lines.
#include "Command.h"
#include "Session.h"
#include "flows/Flows.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

// Values each line of standard input; output is written in large blocks.
void valueLines(const dv::flows::Valuer& value) {
    std::string output;
    auto put = [&](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        char buf[16];
        const auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, value(QString::fromUtf8(line)).value_or(0));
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
        QByteArrayView chunk(buf.data(), qsizetype(n));
        qsizetype nl;
        while ((nl = chunk.indexOf('\n')) >= 0) {
            if (carry.empty()) {
                put(chunk.first(nl));
            } else {
                carry.append(chunk.data(), size_t(nl));
                put(QByteArrayView(carry.data(), qsizetype(carry.size())));
                carry.clear();
            }
            chunk = chunk.sliced(nl + 1);
        }
        carry.append(chunk.data(), size_t(chunk.size()));
    }
    if (!carry.empty())
        put(QByteArrayView(carry.data(), qsizetype(carry.size())));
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
