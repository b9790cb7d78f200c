/*
 * Reads the library's embedded Qt resources by type and number and copies them to files.
 */
#include "Resources.h"

#include "platform/files/AtomicFile.h"

#include <QFile>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this global function.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

namespace dv {

QByteArray loadResource(const QString& type, int id) {
    static const bool ready = (initResources(), true);
    (void)ready;
    QFile f(QStringLiteral(":/%1/%2").arg(type).arg(id));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

com::Expected<void> writeTemplate(const QString& type, int id, const QString& path) {
    return files::writeAtomically(path, loadResource(type, id));
}

} // namespace dv
