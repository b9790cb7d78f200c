#pragma once

#include "platform/component/Expected.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

namespace dv {

// One line of a cypher text file: the letter field as written and its value.
struct CypherLine {
    QByteArray letter;
    std::int32_t value = 0;
    friend bool operator==(const CypherLine&, const CypherLine&) = default;
};

// The longest piece read as one record; the rest of a longer line starts a new record.
inline constexpr qsizetype kCypherPieceLength = 259;

// A cypher text file larger than these is no cypher: refused before it can grow the store
// that every start reads.
inline constexpr qint64 kMaxCypherFileSize = 1 << 20;
inline constexpr size_t kMaxCypherLines = 65536;

// Parses the content of a cypher text file. CR LF reads as LF (as a text-mode stream
// gives it), so exported CR CR LF files read back unchanged. A piece with no value field
// (no comma, or nothing but line ends after it) is a letter worth 0, unless its letter
// field is empty too (a blank line or commas only), which is skipped. A NUL byte ends
// its piece's text, as it ends a C string. A UTF-8 byte-order mark at the very start is
// the file's encoding mark; anywhere else it belongs to the letter field.
std::vector<CypherLine> parseCypherText(QByteArrayView content);

// Why a cypher text file could not be read (the platform's open failed, read fault and
// file too large).
inline constexpr com::HRESULT CYPHER_E_CANNOT_OPEN = static_cast<com::HRESULT>(0x8007006Eu);
inline constexpr com::HRESULT CYPHER_E_READ_FAILED = static_cast<com::HRESULT>(0x8007001Eu);
inline constexpr com::HRESULT CYPHER_E_TOO_LARGE = static_cast<com::HRESULT>(0x800700DFu);

// Reads and parses a cypher text file; one above the limits above is CYPHER_E_TOO_LARGE.
com::Expected<std::vector<CypherLine>> readCypherFile(const QString& path);

// Cypher text (a letter field, an export line) as a string: UTF-8, with U+FFFD for bytes
// that are not, a leading byte-order mark kept as the character it is.
QString decodeCypherText(QByteArrayView text);

// One line of the export form: letter field, comma, value text, CR LF.
QByteArray cypherExportLine(QByteArrayView letter, QByteArrayView valueText);

// The bytes a text-mode stream writes for text: every LF becomes CR LF.
QByteArray toTextModeBytes(QByteArrayView text);

// Writes export text (UTF-8) to path through a text-mode conversion; fails (E_WRITE_FAULT)
// when any of it could not be written.
com::Expected<void> writeCypherExportFile(const QString& path, const QString& text);

} // namespace dv
