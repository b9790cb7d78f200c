#pragma once

#include <QPixmap>
#include <QString>
#include <vector>

namespace dv {

// An item of a menu resource: a command (id) or a submenu (items).
struct MenuEntry {
    QString text;
    int id = 0;
    std::vector<MenuEntry> items;
};

// The top-level entries of menu resource id; empty when there is none.
std::vector<MenuEntry> loadMenu(int id);

// A bitmap resource combined with its mask resource: black in the mask is the picture,
// white is transparent, greys blend. A null pixmap when either is missing.
QPixmap loadMaskedBitmap(int bitmap, int mask);

} // namespace dv
