#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace dv {

// An edit box of the toolbar that reports when it gains the input focus.
class ToolbarEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onFocusIn;

protected:
    void focusInEvent(QFocusEvent* e) override;
};

// The text box (CYPHERTEXT): every key release values its text.
class CypherTextBox : public ToolbarEdit {
    Q_OBJECT
public:
    explicit CypherTextBox(QWidget* parent);
    std::function<void()> onKeyRelease;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
};

// The value box (WGEDIT): shows a value and refuses typing. A key-down beeps, a key-up
// leaves one blank.
class ValueBox : public ToolbarEdit {
    Q_OBJECT
public:
    explicit ValueBox(QWidget* parent);
    // The value box's own handling of key messages, also of those that reach the toolbar.
    void keyDown();
    void keyUp();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
};

// The drop-down handler (LOGODROPDOWN): a button of no size, never placed, that takes the
// focus when the band is activated.
class LogoDropDown : public QPushButton {
    Q_OBJECT
public:
    explicit LogoDropDown(QWidget* parent);
};

// The cypher list (CYPHERTYPES).
class CypherTypesList : public QComboBox {
    Q_OBJECT
public:
    explicit CypherTypesList(QWidget* parent);
};

} // namespace dv
