#pragma once

#include <QString>
#include <QStringList>

namespace dv {

// The name under which the built-in cypher is listed and archived.
inline const QString kBuiltInCypherName = QStringLiteral("GoN");

// The cypher named `name`, relative to the cypher database's root; any character of the
// name is safe in it.
QString cypherNameQuery(const QString& name);
// The archive records of `word`, relative to the archive's root.
QString wordQuery(const QString& word);
// True unless the name is "GoN" or a stored name (exact, case-sensitive, untrimmed).
bool isNewCypherName(const QString& name, const QStringList& stored);

// path with `extension` (".txt") appended when its last part has no dot.
QString withDefaultExtension(const QString& path, const QString& extension);

} // namespace dv
