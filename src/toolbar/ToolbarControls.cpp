/*
 * Provides the toolbar's input widgets: the word box, the value box, the menu button and the
 * cypher list. They know nothing of the toolbar's logic and report through callbacks, each tested
 * before use because it may be unset. The value box lets the user select and copy but not change
 * its number. The cypher list draws each row's value beside its name and sizes its popup to fit
 * both.
 */
#include "ToolbarControls.h"

#include "platform/ui/UiServices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace dv {

// The base class goes first, so the callback finds the edit already focused.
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

// Reacts to the release because the text already holds the typed character by then. Changes made
// without a key, such as a paste from the context menu, do not reach the callback.
void CypherTextBox::keyReleaseEvent(QKeyEvent* e) {
    QLineEdit::keyReleaseEvent(e);
    if (onKeyRelease)
        onKeyRelease();
}

ValueBox::ValueBox(QWidget* parent)
    : ToolbarEdit(parent) {
    setObjectName(QStringLiteral("WGEDIT"));
    // Also no paste, cut or drop from the mouse or the context menu.
    setReadOnly(true);
    setAccessibleName(QStringLiteral("Value"));
    setAccessibleDescription(QStringLiteral("The value of the word in the text box"));
}

namespace {
// The blank QLineEdit keeps on each side of its text, inside the contents rectangle.
constexpr int kLineEditMargin = 2;
} // namespace

// Computes the box width needed for text without needing a widget. With text 40 pixels wide and a
// style frame of 4 in all, the result is 40 + 2 * 2 + 4 + 1 = 49.
int ValueBox::widthToShow(const QFont& font, const QString& text) {
    QStyle* style = QApplication::style();
    QStyleOptionFrame option;
    option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option);
    option.rect = QRect(0, 0, 100, 30);
    const QFontMetrics metrics(font);
    // The frame the style draws around the contents, on both sides.
    const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &option);
    // The rectangle's size is only a sample: the difference between its width and the contents'
    // width is what the frame takes.
    const int frame = option.rect.width() - contents.width();
    return metrics.horizontalAdvance(text) + 2 * kLineEditMargin + frame + 1;
}

// The part of the box where text is drawn: the style's contents without the text margins and
// without the line edit's own blank, the same blank widthToShow adds.
QRect ValueBox::textArea() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins()).adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
}

void ValueBox::keyDown() {
    ui::services().beep(ui::Beep::Warning);
}

// Tells whether a key leaves the number unchanged and may go to the line edit. Ctrl+C, Ctrl+A and
// Ctrl+Insert pass, while Ctrl+V, Shift+Insert and plain digits do not. Left passes but Alt+Left
// is refused, and Alt pressed alone passes although it may carry its own modifier.
bool ValueBox::keepsValue(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Moving with Shift selects, with Ctrl by words; Alt is the browser's.
        return !(e.modifiers() & Qt::AltModifier) || e.key() == Qt::Key_Alt;
    default:
        break;
    }
    return e.matches(QKeySequence::Copy) || e.matches(QKeySequence::SelectAll) ||
           (e.key() == Qt::Key_Insert && e.modifiers() == Qt::ControlModifier);
}

// Refused keys beep and stop here.
void ValueBox::keyPressEvent(QKeyEvent* e) {
    if (!keepsValue(*e)) {
        keyDown();
        e->accept();
        return;
    }
    // Read-only, the line edit moves, selects and copies but never edits.
    if (e->key() == Qt::Key_Insert)
        copy();
    else
        QLineEdit::keyPressEvent(e);
    // The line edit ignores keys it has no use for, such as Up, and an ignored key would go on to
    // the parent widget.
    e->accept();
}

// Accepted without calling the base class, so releases stay in this box just as presses do.
void ValueBox::keyReleaseEvent(QKeyEvent* e) {
    e->accept();
}

void ValueBox::inputMethodEvent(QInputMethodEvent* e) {
    // Composed text is typing too.
    e->accept();
}

bool ValueBox::event(QEvent* e) {
    // The text is asked for at each tooltip event, so it can follow the current value. An empty
    // answer hides a tip still showing from before.
    if (e->type() == QEvent::ToolTip && toolTipText) {
        const QString text = toolTipText();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text, this);
        return true;
    }
    return ToolbarEdit::event(e);
}

LogoDropDown::LogoDropDown(QWidget* parent)
    : QPushButton(parent) {
    setObjectName(QStringLiteral("LOGODROPDOWN"));
    setAccessibleName(QStringLiteral("Ombrel Research menu"));
    setAccessibleDescription(QStringLiteral("Opens the Ombrel Research menu"));
    // Never seen, so no Tab stop; the band's activation gives it the focus.
    setFocusPolicy(Qt::ClickFocus);
    setFlat(true);
}

namespace {

// Draws a drop-down row as its name with the row's value right-aligned after it.
class NameAndValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class paints the whole row first and the value goes over it; sizeHint reserves the
    // room that keeps the two apart. Rows without a value look like ordinary ones.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString value = index.data(CypherTypesList::kValueRole).toString();
        if (value.isEmpty())
            return;
        QStyleOptionViewItem opt = option;
        // Fills in the row's own font, which may differ from the one in the option passed in.
        initStyleOption(&opt, index);
        const QRect text = opt.rect.adjusted(kPadding, 0, -kPadding, 0);
        // The view uses one painter for its rows, so font and pen must be put back for the next
        // row.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Normal, (opt.state & QStyle::State_Selected)
                                                                ? QPalette::HighlightedText
                                                                : QPalette::Text));
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, value);
        painter->restore();
    }

    // Adds three paddings and the value's width: a value 30 pixels wide makes the row 3 * 6 + 30 =
    // 48 wider. One padding is the inset at the right edge that paint uses.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString value = index.data(CypherTypesList::kValueRole).toString();
        if (!value.isEmpty())
            size.rwidth() += 3 * kPadding + option.fontMetrics.horizontalAdvance(value);
        return size;
    }

private:
    static constexpr int kPadding = 6;
};

} // namespace

// The callback comes before the measuring because it may change the rows or their values, and the
// width must fit what will be shown.
void CypherTypesList::showPopup() {
    if (onPopup)
        onPopup();
    // As wide as its longest row: the longest name with its value.
    QAbstractItemView* list = view();
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max(widest, list->sizeHintForIndex(model()->index(row, 0)).width());
    const int frame = 2 * list->frameWidth();
    // A scroll bar appears only when there are more rows than fit, and it would then cover the
    // right-aligned values if no width were added.
    const int scrollBar =
        count() > maxVisibleItems() ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // Set again at each opening, so the popup can also become narrower when the longest row is
    // gone.
    list->setMinimumWidth(widest + frame + scrollBar);
    QComboBox::showPopup();
}

CypherTypesList::CypherTypesList(QWidget* parent)
    : QComboBox(parent) {
    // A view does not own its delegate, so the combo box is made its parent and deletes it.
    view()->setItemDelegate(new NameAndValueDelegate(this));
    setObjectName(QStringLiteral("CYPHERTYPES"));
    setAccessibleName(QStringLiteral("Cypher"));
    setAccessibleDescription(
        QStringLiteral("The cypher that values the page selection and added words"));
    // With a minimum length of one character the closed box does not grow with the longest name
    // and can be narrow in the toolbar; showPopup gives the open list its full width.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
}

} // namespace dv
