/*
 * Turns module resources into what the toolbar shows: JSON menu descriptions become MenuEntry
 * trees, and a picture and its mask become one pixmap with transparency.
 */
#include "ToolbarResources.h"

#include "platform/module/Resources.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dv {

namespace {

// Recurses into each entry's items; a missing or mistyped key reads as empty text, id 0 or no
// items, which ends the recursion.
std::vector<MenuEntry> entriesOf(const QJsonArray& array) {
    std::vector<MenuEntry> out;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        out.push_back({o.value(QLatin1String("text")).toString(),
                       o.value(QLatin1String("id")).toInt(),
                       entriesOf(o.value(QLatin1String("items")).toArray())});
    }
    return out;
}

} // namespace

std::vector<MenuEntry> loadMenu(int id) {
    // Data that doesn't parse, or whose top level is no array, gives an empty menu.
    return entriesOf(QJsonDocument::fromJson(loadResource(QStringLiteral("MENU"), id)).array());
}

QPixmap loadMaskedBitmap(int bitmap, int mask) {
    QImage image = QImage::fromData(loadResource(QStringLiteral("BITMAP"), bitmap));
    const QImage alpha = QImage::fromData(loadResource(QStringLiteral("BITMAP"), mask))
                             .convertToFormat(QImage::Format_Grayscale8);
    // A null mask has size 0 by 0, so the size comparison rejects it too; equal sizes keep the
    // loops inside both images.
    if (image.isNull() || alpha.size() != image.size())
        return {};
    // The QRgb cast below needs 32 bits per pixel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uchar* m = alpha.constScanLine(y);
        // Mask grey 100 gives alpha 155; the colours stay unchanged.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - m[x]);
    }
    return QPixmap::fromImage(image);
}

} // namespace dv
