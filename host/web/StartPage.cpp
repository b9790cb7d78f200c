#include "StartPage.h"

#include <QtGlobal>

// Resources of a static library are linked in only when something refers to them.
static void initStartPageResource() {
    Q_INIT_RESOURCE(start);
}

namespace host {

QUrl startPageUrl() {
    static const bool initialised = (initStartPageResource(), true);
    Q_UNUSED(initialised);
    return QUrl(QStringLiteral("qrc:/dodevavovo/start.html"));
}

} // namespace host
