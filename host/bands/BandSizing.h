#pragma once

#include "platform/browser/Band.h"

#include <QColor>

class QWidget;

namespace host {

// A COLORREF (0x00BBGGRR) as a colour.
QColor colorOfColorRef(std::uint32_t ref);

// Sizes a band's window by what its GetBandInfo answered: minimum, maximum (0 or -1: no
// limit) and actual size; without variable height the height stays the actual one. A
// band that keeps the background flag and asks for its own colour gets it painted.
// The integral step is not applied: layouts size the band continuously.
void applyBandInfo(QWidget* window, const browser::DESKBANDINFO& info);

} // namespace host
