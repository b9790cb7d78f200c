#pragma once

#include <QDialog>
#include <QLabel>
#include <QRect>

namespace ui {

// Places a control of a dialog template at its position in dialog units and names it
// "ctl<id>" (unnamed for id 0) so that tests and views find it by its template id.
void placeControl(QDialog* dialog, QWidget* control, int id, const QRect& units);

template <class W> W* place(QDialog* dialog, W* control, int id, int x, int y, int w, int h) {
    placeControl(dialog, control, id, QRect(x, y, w, h));
    return control;
}

// Gives a dialog its template size in dialog units and the frame of a modal dialog with a
// caption, a system menu and no resizing.
void sizeDialog(QDialog* dialog, int width, int height);

// Widens a right-aligned label to the left until its whole text shows, never past the
// dialog's margin: our fonts run wider than the ones the templates were drawn for.
void growToTheLeft(QLabel* label);

} // namespace ui
