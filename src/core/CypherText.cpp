/*
 * Converts cypher text between file bytes and letter-value lines. Reading checks the size, drops a
 * leading byte-order mark, folds line ends, then cuts the text into pieces that each give at most
 * one line. Export works the other way, building lines and widening their line ends before an
 * atomic write.
 */
#include "CypherText.h"

#include "NumberRule.h"
#include "platform/files/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>

namespace dv {

namespace {

// Drops a CR only when LF follows directly: CR CR LF becomes CR LF, and the CR left over is
// treated as a line end by parsePiece.
QByteArray fromTextMode(QByteArrayView raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        out.append(raw[i]);
    }
    return out;
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

void parsePiece(QByteArrayView piece, std::vector<CypherLine>& out) {
    if (qsizetype nul = piece.indexOf('\0'); nul >= 0)
        piece = piece.first(nul);
    // Leading commas are skipped, so ",,A,5" gives letter A with value 5, and a comma found later
    // always has a letter field before it.
    qsizetype start = 0;
    while (start < piece.size() && piece[start] == ',')
        ++start;
    const qsizetype comma = piece.indexOf(',', start);
    if (comma < 0) {
        QByteArrayView letter = piece.sliced(start);
        // Without a comma the line end is still attached to the letter, so it is trimmed before
        // the empty check.
        while (!letter.isEmpty() && isLineEnd(letter.back()))
            letter.chop(1);
        if (!letter.isEmpty())
            out.push_back({letter.toByteArray(), 0});
        return;
    }
    qsizetype v = comma + 1;
    while (v < piece.size() && isLineEnd(piece[v]))
        ++v;
    // The value runs to the next line end, further commas included; parseNumber decides what to
    // make of them.
    qsizetype end = v;
    while (end < piece.size() && !isLineEnd(piece[end]))
        ++end;
    out.push_back(
        {piece.sliced(start, comma - start).toByteArray(), parseNumber(piece.sliced(v, end - v))});
}

} // namespace

std::vector<CypherLine> parseCypherText(QByteArrayView content) {
    if (content.startsWith("\xEF\xBB\xBF"))
        content = content.sliced(3);
    const QByteArray text = fromTextMode(content);
    std::vector<CypherLine> out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype len = 0;
        // The LF counts towards the piece and stays in it. A line of 600 bytes gives pieces of
        // 259, 259 and 82. Each pass takes at least one byte, so the outer loop ends.
        while (len < kCypherPieceLength && pos + len < text.size()) {
            if (text[pos + len++] == '\n')
                break;
        }
        parsePiece(QByteArrayView(text).sliced(pos, len), out);
        pos += len;
    }
    return out;
}

com::Expected<std::vector<CypherLine>> readCypherFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return com::Failure{CYPHER_E_CANNOT_OPEN,
                            QStringLiteral("Cannot open %1: %2").arg(path, file.errorString())};
    const auto tooLarge = [&] {
        return com::Failure{CYPHER_E_TOO_LARGE,
                            QStringLiteral("%1 is too large for a cypher.").arg(path)};
    };
    if (file.size() > kMaxCypherFileSize)
        return tooLarge();
    // Reads one byte past the limit: a pipe or a file that grows has no size to trust.
    const QByteArray content = file.read(kMaxCypherFileSize + 1);
    // A failed read can also return no bytes, so the error state is what tells it from an empty
    // file.
    if (file.error() != QFileDevice::NoError)
        return com::Failure{CYPHER_E_READ_FAILED,
                            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString())};
    if (content.size() > kMaxCypherFileSize)
        return tooLarge();
    std::vector<CypherLine> lines = parseCypherText(content);
    // The size limit alone does not bound the lines: two bytes such as "A" and LF make one, so a
    // file of permitted size could hold 524288.
    if (lines.size() > kMaxCypherLines)
        return tooLarge();
    return lines;
}

QString decodeCypherText(QByteArrayView text) {
    // By default the decoder swallows a leading byte-order mark; this flag keeps it in the text.
    QStringDecoder keepingBom(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return keepingBom.decode(text);
}

QByteArray cypherExportLine(QByteArrayView letter, QByteArrayView valueText) {
    QByteArray line;
    // The extra 3 bytes are the comma, CR and LF.
    line.reserve(letter.size() + valueText.size() + 3);
    line.append(letter).append(',').append(valueText).append("\r\n");
    return line;
}

QByteArray toTextModeBytes(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // A CR already before the LF is kept, so a line from cypherExportLine ends in CR CR LF on
        // disk.
        if (c == '\n')
            out.append('\r');
        out.append(c);
    }
    return out;
}

com::Expected<void> writeCypherExportFile(const QString& path, const QString& text) {
    return files::writeAtomically(path, toTextModeBytes(text.toUtf8()));
}

} // namespace dv
