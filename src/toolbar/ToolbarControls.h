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

// The value box (WGEDIT): shows a value and refuses typing. Keys that move, select or
// copy work and keep the value; any other key beeps and changes nothing.
class ValueBox : public ToolbarEdit {
    Q_OBJECT
public:
    explicit ValueBox(QWidget* parent);
    // The width a value box in font needs to show text whole, frame included.
    static int widthToShow(const QFont& font, const QString& text);
    // Where the box draws its text.
    QRect textArea() const;
    // The value box's answer to a key that would edit, also to one that reaches the toolbar.
    void keyDown();
    // Whether the key moves, selects or copies (or is a modifier on its own).
    static bool keepsValue(const QKeyEvent& e);
    // Asked for the tool tip's text when it is about to show.
    std::function<QString()> toolTipText;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    bool event(QEvent* e) override;
};

// The drop-down handler (LOGODROPDOWN): a button of no size, never placed, that takes the
// focus when the band is activated.
class LogoDropDown : public QPushButton {
    Q_OBJECT
public:
    explicit LogoDropDown(QWidget* parent);
};

// The cypher list (CYPHERTYPES). Its drop-down shows beside each name the value held in
// the item's kValueRole; the items themselves stay the names.
class CypherTypesList : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kValueRole = Qt::UserRole + 1;
    explicit CypherTypesList(QWidget* parent);
    // Called as the drop-down opens, before it is sized: the time to fill in the values.
    std::function<void()> onPopup;
    void showPopup() override;
};

} // namespace dv
