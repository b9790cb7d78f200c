#pragma once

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

enum class CypherFileError { None, CannotOpen, ReadFailed, TooLarge };

struct CypherFile {
    CypherFileError error = CypherFileError::None;
    std::vector<CypherLine> lines;
};

// Reads and parses a cypher text file; one above the limits above is TooLarge.
CypherFile readCypherFile(const QString& path);

// Cypher text (a letter field, an export line) as a string: UTF-8, with U+FFFD for bytes
// that are not, a leading byte-order mark kept as the character it is.
QString decodeCypherText(QByteArrayView text);

// One line of the export form: letter field, comma, value text, CR LF.
QByteArray cypherExportLine(QByteArrayView letter, QByteArrayView valueText);

// The bytes a text-mode stream writes for text: every LF becomes CR LF.
QByteArray toTextModeBytes(QByteArrayView text);

// Writes export text (UTF-8) to path through a text-mode conversion; false when any of it
// could not be written.
bool writeCypherExportFile(const QString& path, const QString& text);

} // namespace dv
