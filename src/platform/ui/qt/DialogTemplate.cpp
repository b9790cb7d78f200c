/*
 * Lays out dialogs from template measures, turning dialog units into pixels with the dialog's font
 * as it is at the time of the call. The font must therefore be set before controls are placed or
 * the dialog is sized.
 */
#include "DialogTemplate.h"

#include "QtUi.h"

#include <QVariant>
#include <algorithm>

namespace ui {

void placeControl(QDialog* dialog, QWidget* control, int id, const QRect& units) {
    control->setGeometry(dialogUnitsToPixels(dialog->font(), units));
    control->setObjectName(id ? QStringLiteral("ctl%1").arg(id) : QString());
    control->setProperty("controlId", id);
}

void sizeDialog(QDialog* dialog, int width, int height) {
    dialog->setFixedSize(dialogUnitsToPixels(dialog->font(), QRect(0, 0, width, height)).size());
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

void growToTheLeft(QLabel* label) {
    const int margin = label->fontMetrics().averageCharWidth();
    const int room = label->parentWidget() ? label->parentWidget()->width() - 2 * margin
                                           : label->sizeHint().width();
    QRect g = label->geometry();
    const int needed = std::min(label->sizeHint().width(), room);
    if (needed <= g.width())
        return;
    // right() + 1 is the edge just past the label, which stays put: a label at 50, 40 wide, that
    // needs 60 gets its left at 90 - 60 = 30.
    g.setLeft(std::max(margin, g.right() + 1 - needed));
    label->setGeometry(g);
}

} // namespace ui
