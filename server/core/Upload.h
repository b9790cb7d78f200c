#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace dv::server {

// One word as a client sends it: the toolbar form carries all four fields, the maintenance
// form only the word and its value (its cypher and note are empty).
struct Upload {
    QString word;
    std::int32_t value = 0;
    QString cypher;
    QString note;

    bool operator==(const Upload&) const = default;
};

// Why a request was refused: one line for the 400 answer.
struct Rejection {
    QString reason;
};

// Longest texts kept, in characters (code points).
inline constexpr qsizetype maxWordLength = 1024;
inline constexpr qsizetype maxNoteLength = 1024;
inline constexpr qsizetype maxCypherLength = 256;

// Percent-decodes one query component; a '+' is a blank, as in a form. Malformed escapes
// stay as they are.
QByteArray percentDecode(QByteArrayView component);

// Text from request bytes: UTF-8 when they are valid UTF-8, otherwise Latin-1, whose every
// byte is a character.
QString textFromBytes(const QByteArray& bytes);

// A decimal signed 32-bit number, nothing around it; nullopt for anything else.
std::optional<std::int32_t> parseValue(QStringView text);

// Whether every character of the text may stand in an XML 1.0 document.
bool xmlCanHold(QStringView text);

// One name=value pair of a query string, both decoded.
struct QueryItem {
    QString name;
    QString value;
};

// Splits a raw query string into its decoded pairs, in order; empty parts are skipped.
QList<QueryItem> parseQuery(QByteArrayView query);

// Reads an upload from a raw query string (without the '?'), in either form, and checks it.
std::variant<Upload, Rejection> parseUpload(QByteArrayView query);

} // namespace dv::server
