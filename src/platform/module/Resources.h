#pragma once

#include <QByteArray>
#include <QString>

namespace dv {

// The bytes of the library resource of a type and number; empty when there is none.
QByteArray loadResource(const QString& type, int id);

// Writes a template resource to path byte for byte, creating or truncating the file.
// Returns false when the file cannot be written; the caller goes on regardless.
bool writeTemplate(const QString& type, int id, const QString& path);

} // namespace dv
