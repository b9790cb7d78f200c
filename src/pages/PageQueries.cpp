/*
 * Builds XPath queries from raw names and words, quoted by xpathLiteral, and settles cypher names
 * and file extensions.
 */
#include "PageQueries.h"

#include "platform/xml/XmlDocument.h"

namespace dv {

QString cypherNameQuery(const QString& name) {
    return QStringLiteral("Cypher[@Name = %1]").arg(xml::xpathLiteral(name));
}

QString wordQuery(const QString& word) {
    return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
}

bool isNewCypherName(const QString& name, const QStringList& stored) {
    return name != kBuiltInCypherName && !stored.contains(name, Qt::CaseSensitive);
}

QString withDefaultExtension(const QString& path, const QString& extension) {
    // Without a slash, lastIndexOf gives -1 and the whole path is tested; "a.b/list" becomes
    // "a.b/list.txt", since the folder's dot is ignored.
    const QString lastPart = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return lastPart.contains(QLatin1Char('.')) ? path : path + extension;
}

} // namespace dv
