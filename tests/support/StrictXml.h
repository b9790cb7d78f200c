#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

// What a conforming XML 1.0 parser says of bytes: an empty text when it reads them to the
// end, else its error and where.
inline QString strictXmlError(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    if (!reader.hasError())
        return {};
    return QStringLiteral("%1 at line %2, column %3")
        .arg(reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}
