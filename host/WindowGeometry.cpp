/*
 * Picks a window's starting size from the screen area and an optional remembered size, which is
 * stored in an INI file under one key that reading and writing share.
 */
#include "WindowGeometry.h"

#include <QSettings>
#include <QStandardPaths>

namespace host {

namespace {

QSettings settings() {
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/dodevavovo/browser.ini"),
                     QSettings::IniFormat);
}

// Below this a window is of no use; a smaller remembered size is a mistake.
constexpr QSize kSmallest(320, 240);

} // namespace

QSize windowSizeFor(const QRect& available, std::optional<QSize> remembered) {
    QSize size = remembered && remembered->width() >= kSmallest.width() &&
                         remembered->height() >= kSmallest.height()
                     ? *remembered
                     : QSize(qRound(available.width() * kWindowShare),
                             qRound(available.height() * kWindowShare));
    // The minimum is applied last and so wins over the area: 1920x1080 with nothing remembered
    // gives 1536x864, but 300x200 gives 320x240, larger than the area itself.
    return size.boundedTo(available.size()).expandedTo(kSmallest);
}

std::optional<QSize> rememberedWindowSize() {
    const QSize size = settings().value(QStringLiteral("window/size")).toSize();
    // A missing entry converts to an invalid size and ends here too.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

void rememberWindowSize(const QSize& size) {
    QSettings s = settings();
    s.setValue(QStringLiteral("window/size"), size);
}

} // namespace host
