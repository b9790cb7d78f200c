/*
 * Provides the UI services through Qt Widgets: message boxes, file dialogs, the override cursor
 * and modal dialogs. runModal() looks up the factory registered under the model's template id,
 * builds a view for this one run and maps its result to a button id, so a view must be registered
 * before its dialog runs.
 */
#include "QtUi.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QWidget>

namespace ui {

namespace {
std::map<int, QtUi::ViewFactory>& views() {
    static std::map<int, QtUi::ViewFactory> v;
    return v;
}

QString filterOf(const FileDialog& d) {
    return QStringLiteral("%1 (%2)").arg(d.filterName, d.filterPattern);
}
} // namespace

QRect dialogUnitsToPixels(const QFont& font, const QRect& units) {
    const QFontMetrics fm(font);
    // The platform's average width: the 52 letters' width, halved and rounded.
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // If the letters take 312 pixels, 312 / 26 is 12 and (12 + 1) / 2 gives 6.
    const int baseX = (letters / 26 + 1) / 2;
    const int baseY = fm.height();
    // Adding half the divisor rounds to the nearest pixel: with baseX 6, 7 units give (42 + 2) / 4
    // = 11, not 10.
    auto x = [&](int v) { return (v * baseX + 2) / 4; };
    auto y = [&](int v) { return (v * baseY + 4) / 8; };
    return QRect(x(units.x()), y(units.y()), x(units.width()), y(units.height()));
}

void QtUi::messageBox(const MessageBox& box) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.icon) {
    case Icon::None:
        break;
    case Icon::Exclamation:
        icon = QMessageBox::Warning;
        break;
    case Icon::Information:
        icon = QMessageBox::Information;
        break;
    case Icon::Error:
        icon = QMessageBox::Critical;
        break;
    case Icon::Question:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox m(icon, box.caption, box.text, QMessageBox::Ok, widgetOf(box.owner));
    // Texts from the stores are shown as text, never as markup.
    m.setTextFormat(Qt::PlainText);
    m.exec();
}

void QtUi::beep(Beep) {
    QApplication::beep();
}

void QtUi::pushWaitCursor() {
    // Qt stacks override cursors, so each push needs its own popWaitCursor().
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
void QtUi::popWaitCursor() {
    QApplication::restoreOverrideCursor();
}

std::optional<QString> QtUi::openFileName(const FileDialog& d) {
    const QString path =
        QFileDialog::getOpenFileName(widgetOf(d.owner), d.title, d.folder, filterOf(d));
    // Qt gives an empty path when the user cancels.
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

std::optional<QString> QtUi::saveFileName(const FileDialog& d) {
    const QString path =
        QFileDialog::getSaveFileName(widgetOf(d.owner), d.title, d.folder, filterOf(d));
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

int QtUi::runModal(DialogModel& dialog, WindowHandle owner) {
    auto it = views().find(dialog.templateId());
    // A model with no registered view is not shown and counts as cancelled.
    if (it == views().end())
        return kIdCancel;
    QWidget* parent = owner ? widgetOf(owner) : QApplication::activeWindow();
    std::unique_ptr<QDialog> view = it->second(dialog, parent);
    const int result = view->exec();
    // Closing the view with Escape gives QDialog's result 0, which becomes kIdCancel here.
    return result == kIdOk ? kIdOk : kIdCancel;
}

void QtUi::postToToolbar(const PostedMessage& message) {
    window::post(toolbarWindow(), message.message, message.wParam, message.lParam);
}

void QtUi::registerView(int templateId, ViewFactory factory) {
    // A later registration for the same id replaces the former.
    views()[templateId] = std::move(factory);
}

} // namespace ui
