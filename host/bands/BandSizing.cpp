/*
 * Turns a band's DESKBANDINFO into the limits, size and palette of its widget. A field counts only
 * when its dwMask bit is set, and the limits go in before the actual size because resize() is held
 * to them.
 */
#include "BandSizing.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace host {

// The lowest byte is red: 0x00112233 gives red 0x33, green 0x22, blue 0x11.
QColor colorOfColorRef(std::uint32_t ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

void applyBandInfo(QWidget* w, const browser::DESKBANDINFO& info) {
    using namespace browser;
    if (info.dwMask & DBIM_MINSIZE)
        w->setMinimumSize(std::max(0, info.ptMinSize.x), std::max(0, info.ptMinSize.y));
    // A maximum of 0 or -1 sets no limit.
    if (info.dwMask & DBIM_MAXSIZE) {
        if (info.ptMaxSize.x > 0)
            w->setMaximumWidth(info.ptMaxSize.x);
        if (info.ptMaxSize.y > 0)
            w->setMaximumHeight(info.ptMaxSize.y);
    }
    int height = w->minimumHeight();
    if (info.dwMask & DBIM_ACTUAL) {
        w->resize(std::max(info.ptActual.x, w->minimumWidth()),
                  std::max(info.ptActual.y, w->minimumHeight()));
        // Read back, since the limits may have changed it: minimum height 22 with actual 18 gives
        // 22.
        height = w->height();
    }
    const bool variableHeight =
        (info.dwMask & DBIM_MODEFLAGS) && (info.dwModeFlags & DBIMF_VARIABLEHEIGHT);
    // Height 0 means none was asked for; fixing it would flatten the widget.
    if (!variableHeight && height > 0)
        w->setFixedHeight(height);
    // The band keeps the background flag in the mask to ask for its own colour.
    if ((info.dwMask & DBIM_BKCOLOR) && (info.dwMask & DBIM_MODEFLAGS) &&
        (info.dwModeFlags & DBIMF_BKCOLOR)) {
        QPalette palette = w->palette();
        palette.setColor(w->backgroundRole(), colorOfColorRef(info.crBkgnd));
        w->setPalette(palette);
        // Without this a child widget does not paint its palette's background.
        w->setAutoFillBackground(true);
    }
}

} // namespace host
