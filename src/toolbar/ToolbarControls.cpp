#include "ToolbarControls.h"

#include "platform/ui/UiServices.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace dv {

void ToolbarEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (onFocusIn)
        onFocusIn();
}

CypherTextBox::CypherTextBox(QWidget* parent)
    : ToolbarEdit(parent) {
    setObjectName(QStringLiteral("CYPHERTEXT"));
    setAccessibleName(QStringLiteral("Word"));
    setAccessibleDescription(
        QStringLiteral("Type a word to see its value under the built-in cypher"));
}

void CypherTextBox::keyReleaseEvent(QKeyEvent* e) {
    QLineEdit::keyReleaseEvent(e);
    if (onKeyRelease)
        onKeyRelease();
}

ValueBox::ValueBox(QWidget* parent)
    : ToolbarEdit(parent) {
    setObjectName(QStringLiteral("WGEDIT"));
    setAccessibleName(QStringLiteral("Value"));
    setAccessibleDescription(QStringLiteral("The value of the word in the text box"));
}

void ValueBox::keyDown() {
    ui::services().beep(ui::Beep::Warning);
}

void ValueBox::keyUp() {
    setText(QStringLiteral(" "));
}

void ValueBox::keyPressEvent(QKeyEvent* e) {
    keyDown();
    e->accept();
}

void ValueBox::keyReleaseEvent(QKeyEvent* e) {
    keyUp();
    e->accept();
}

void ValueBox::inputMethodEvent(QInputMethodEvent* e) {
    // Composed text is typing too.
    e->accept();
}

LogoDropDown::LogoDropDown(QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("LOGODROPDOWN"));
    setAccessibleName(QStringLiteral("Ombrel Research menu"));
    setAccessibleDescription(QStringLiteral("Opens the Ombrel Research menu"));
    setFocusPolicy(Qt::StrongFocus);
    setFlat(true);
}

CypherTypesList::CypherTypesList(QWidget* parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("CYPHERTYPES"));
    setAccessibleName(QStringLiteral("Cypher"));
    setAccessibleDescription(
        QStringLiteral("The cypher that values the page selection and added words"));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
}

} // namespace dv
