#pragma once

#include "platform/component/Expected.h"

#include <QByteArray>
#include <QString>

namespace dv {

// The bytes of the library resource of a type and number; empty when there is none.
QByteArray loadResource(const QString& type, int id);

// Writes a template resource to path byte for byte, creating or truncating the file.
// Fails (E_WRITE_FAULT) when the file cannot be written.
com::Expected<void> writeTemplate(const QString& type, int id, const QString& path);

} // namespace dv
