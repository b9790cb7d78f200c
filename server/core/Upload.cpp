/*
 * Reads an upload from a raw query string and checks it before anything is stored. parseQuery()
 * splits the bytes into pairs, percentDecode() and textFromBytes() turn each half into text, and
 * parseUpload() picks the fields, applies the length and character rules and finally reads the
 * number. A failed rule ends the work with a Rejection that carries its message.
 */
#include "Upload.h"

#include <QList>
#include <QStringDecoder>

namespace dv::server {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

using Pair = QueryItem;

} // namespace

QList<QueryItem> parseQuery(QByteArrayView query) {
    QList<Pair> pairs;
    // The split comes before the decoding, so an encoded %26 or %3D stays part of its text. The
    // name and value views point into the split list, which lives until the loop ends.
    for (QByteArrayView part : QByteArray(query.data(), query.size()).split('&')) {
        if (part.isEmpty())
            continue;
        // Only the first equals sign divides: a=b=c is the name a with the value b=c. A part
        // without one is a name with an empty value.
        const qsizetype eq = part.indexOf('=');
        const QByteArrayView name = eq < 0 ? part : part.first(eq);
        const QByteArrayView value = eq < 0 ? QByteArrayView() : part.sliced(eq + 1);
        pairs.append({textFromBytes(percentDecode(name)), textFromBytes(percentDecode(value))});
    }
    return pairs;
}

namespace {

// QString counts UTF-16 units, so a character above U+FFFF would count twice against the limits;
// here a surrogate pair counts once. A lone surrogate also counts as one.
qsizetype codePoints(QStringView text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// The first pair of that name wins. Null means the name is absent, while a present but empty value
// gives a pointer to an empty string. The pointer is valid only as long as the list is unchanged.
const QString* find(const QList<Pair>& pairs, QLatin1StringView name) {
    for (const Pair& p : pairs)
        if (p.name == name)
            return &p.value;
    return nullptr;
}

std::optional<Rejection> check(const Upload& u) {
    if (u.word.isEmpty())
        return Rejection{QStringLiteral("the word is missing or empty")};
    if (codePoints(u.word) > maxWordLength)
        return Rejection{
            QStringLiteral("the word is longer than %1 characters").arg(maxWordLength)};
    if (codePoints(u.note) > maxNoteLength)
        return Rejection{
            QStringLiteral("the note is longer than %1 characters").arg(maxNoteLength)};
    if (codePoints(u.cypher) > maxCypherLength)
        return Rejection{
            QStringLiteral("the cypher name is longer than %1 characters").arg(maxCypherLength)};
    if (!xmlCanHold(u.word) || !xmlCanHold(u.cypher) || !xmlCanHold(u.note))
        return Rejection{QStringLiteral("the text holds a character that XML cannot hold")};
    return std::nullopt;
}

} // namespace

// Works on bytes because one UTF-8 character can span several escapes. It makes a single pass, so
// %2541 becomes %41 and is not decoded again.
QByteArray percentDecode(QByteArrayView component) {
    QByteArray out;
    out.reserve(component.size());
    for (qsizetype i = 0; i < component.size(); ++i) {
        const char c = component[i];
        // An escape needs two more bytes. A cut or malformed one, such as %4 at the end or %zz, is
        // kept as it stands.
        if (c == '%' && i + 2 < component.size()) {
            const int hi = hexDigit(component[i + 1]), lo = hexDigit(component[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(c == '+' ? ' ' : c);
    }
    return out;
}

QString textFromBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is assigned to the string, so hasError() must be
    // asked afterwards. Stateless makes a sequence cut off at the end count as an error.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // One invalid sequence makes the whole text Latin-1: the lone byte E9 becomes é, as the UTF-8
    // bytes C3 A9 do above.
    return QString::fromLatin1(bytes);
}

std::optional<std::int32_t> parseValue(QStringView text) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+'))
        i = 1;
    if (i == text.size())
        return std::nullopt;
    std::int64_t n = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
        // One more than INT32_MAX passes here because -2147483648 needs it; without the minus sign
        // the range check below refuses it. Stopping this early also keeps a long run of digits
        // from overflowing n.
        if (n > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        n = -n;
    if (n < INT32_MIN || n > INT32_MAX)
        return std::nullopt;
    return std::int32_t(n);
}

// Applies the character range of XML 1.0: of the control characters below U+0020 only tab, line
// feed and carriage return pass.
bool xmlCanHold(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            // Only a complete pair is a character (U+10000 and above, all allowed).
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
            continue;
        }
        if (QChar::isLowSurrogate(c))
            return false;
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

std::variant<Upload, Rejection> parseUpload(QByteArrayView query) {
    const QList<Pair> pairs = parseQuery(query);
    if (pairs.isEmpty())
        return Rejection{QStringLiteral("the request carries no word")};

    Upload u;
    QString valueText;
    // The maintenance form is one pair, the word as its name; the toolbar form always has
    // more, so a lone pair is never a toolbar request.
    if (pairs.size() == 1) {
        // abc=12 is the word abc with value 12; cypher and note stay empty. Even word=5 is read
        // this way, as the word "word" with value 5.
        u.word = pairs[0].name;
        valueText = pairs[0].value;
    } else {
        const QString* word = find(pairs, QLatin1StringView("word"));
        const QString* value = find(pairs, QLatin1StringView("value"));
        if (!word)
            return Rejection{QStringLiteral("the word is missing or empty")};
        if (!value)
            return Rejection{QStringLiteral("the value is missing")};
        u.word = *word;
        valueText = *value;
        if (const QString* cypher = find(pairs, QLatin1StringView("cypher")))
            u.cypher = *cypher;
        if (const QString* note = find(pairs, QLatin1StringView("note")))
            u.note = *note;
    }
    if (auto rejected = check(u))
        return *rejected;
    // The number is read last, so a bad word, note or cypher is reported first. It is not trimmed
    // here, so surrounding spaces make it invalid.
    const auto value = parseValue(valueText);
    if (!value)
        return Rejection{QStringLiteral("the value is not a decimal 32-bit integer")};
    u.value = *value;
    return u;
}

} // namespace dv::server
