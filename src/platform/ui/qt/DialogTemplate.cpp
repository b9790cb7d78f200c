#include "DialogTemplate.h"

#include "QtUi.h"

#include <QVariant>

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

} // namespace ui
