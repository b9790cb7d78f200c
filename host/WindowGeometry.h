#pragma once

#include <QRect>
#include <QSize>
#include <optional>

namespace host {

// The share of the screen's available area that a browser window takes by default.
inline constexpr double kWindowShare = 0.8;

// The size of a window on a screen whose available area is `available`: the remembered
// size when there is one (never larger than the area), else a share of the area.
QSize windowSizeFor(const QRect& available, std::optional<QSize> remembered);

// The size the user last left a browser window at ($XDG_CONFIG_HOME/dodevavovo/browser.ini).
std::optional<QSize> rememberedWindowSize();
void rememberWindowSize(const QSize& size);

} // namespace host
