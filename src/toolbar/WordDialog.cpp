/*
 * Lays out the word dialog and ties its controls to a WordDialogModel, which must outlive the
 * dialog because only a reference is kept. A change of the word box goes to the model, which
 * values the text, and the result comes back into the read-only value box. The note is read once,
 * when OK is pressed, and handed to the model before the dialog closes. The note box refuses text
 * beyond its limit and lets the model tell the user.
 */
#include "WordDialog.h"

#include "platform/module/Resources.h"
#include "platform/ui/qt/DialogTemplate.h"
#include "platform/ui/qt/QtUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace dv {

namespace {

// An edit box that reports an attempt to type or paste beyond its limit instead of
// dropping the text silently.
class LimitedEdit : public QLineEdit {
public:
    LimitedEdit(int limit, std::function<void()> onOverflow, QWidget* parent)
        : QLineEdit(parent)
        , m_onOverflow(std::move(onOverflow)) {
        // The base class enforces the limit as well, and keyPressEvent reads it back from there.
        setMaxLength(limit);
    }

protected:
    // Works out how long the text would become before the base class sees the key. With a limit of
    // 200, 200 characters present and 5 of them selected, pasting 5 gives 200 and passes, while
    // pasting 6 gives 201 and is refused.
    void keyPressEvent(QKeyEvent* e) override {
        QString inserted = e->text();
        // The text of a paste key press is not what gets inserted, so the clipboard is measured
        // instead. Keys without printable text, such as the arrows or Backspace, count as
        // inserting nothing and pass through.
        if (e->matches(QKeySequence::Paste))
            inserted = QApplication::clipboard()->text();
        else if (inserted.isEmpty() || !inserted.front().isPrint())
            inserted.clear();
        if (!inserted.isEmpty() &&
            text().size() - selectedText().size() + inserted.size() > maxLength()) {
            m_onOverflow();
            // The whole insertion is dropped, not cut to fit, and the text and its selection stay
            // as they were.
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    std::function<void()> m_onOverflow;
};

QLabel* label(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return l;
}

} // namespace

WordDialog::WordDialog(WordDialogModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    using ui::place;
    setWindowTitle(QStringLiteral("Word"));
    setFont(QApplication::font());
    ui::sizeDialog(this, 341, 161);

    auto* brand = place(this, new QLabel(this), 0, 9, 7, 45, 15);
    QPixmap mark;
    mark.loadFromData(loadResource(QStringLiteral("BITMAP"), 228));
    brand->setPixmap(mark);
    brand->setAccessibleName(QStringLiteral("Ombrel"));
    brand->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* wordLabel = place(this, label("Word:", this), 0, 4, 28, 30, 13);
    m_word = place(this, new QLineEdit(this), 202, 40, 26, 125, 16);
    m_word->setMaxLength(kWordBoxLimit);
    wordLabel->setBuddy(m_word);
    auto* valueLabel = place(this, label("Equivalent:", this), 0, 175, 28, 35, 11);
    m_value = place(this, new QLineEdit(this), 203, 218, 27, 30, 15);
    m_value->setReadOnly(true);
    valueLabel->setBuddy(m_value);
    ui::growToTheLeft(wordLabel);
    ui::growToTheLeft(valueLabel);
    auto* sent = place(this, new QCheckBox(QStringLiteral("Sent"), this), 205, 262, 27, 44, 15);
    sent->setTristate(true);
    sent->setLayoutDirection(Qt::RightToLeft);
    sent->hide();
    auto* group = place(this, new QGroupBox(QStringLiteral("Note"), this), 0, 11, 75, 319, 49);
    group->setAlignment(Qt::AlignHCenter);
    // The group box is a sibling of the note box that lies within its frame, not its parent, so it
    // goes to the bottom of the stacking order, where it covers no other control.
    group->lower();
    m_note =
        place(this,
              new LimitedEdit(
                  kNoteLimit, [this] { m_model.refuseNoteOverflow(ui::handleOf(this)); }, this),
              204, 17, 94, 299, 14);
    auto* ok =
        place(this, new QPushButton(QStringLiteral("OK"), this), ui::kIdOk, 116, 136, 50, 14);
    auto* cancel = place(this, new QPushButton(QStringLiteral("Cancel"), this), ui::kIdCancel, 183,
                         136, 50, 14);
    // Makes Enter press OK, so a note can be typed and confirmed from the keyboard.
    ok->setDefault(true);

    m_word->setAccessibleName(QStringLiteral("Word"));
    m_word->setAccessibleDescription(QStringLiteral("The word to be archived"));
    m_value->setAccessibleName(QStringLiteral("Equivalent"));
    m_value->setAccessibleDescription(QStringLiteral("The word's value under the built-in cypher"));
    m_note->setAccessibleName(QStringLiteral("Note"));
    m_note->setAccessibleDescription(
        QStringLiteral("A note archived with the word, at most 200 characters"));

    // Every change of the word box revalues it, the first filling included.
    connect(m_word, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.wordChanged(text);
        m_value->setText(QString::number(m_model.value()));
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // The note has to be in the model before done() ends the dialog, since the caller reads it
        // from there. Cancel skips this step and leaves the model's note as it was.
        m_model.accept(m_note->text());
        done(ui::kIdOk);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::kIdCancel); });

    // Comes after the connect above, so that filling the box already runs the valuation.
    m_word->setText(m_model.word());
    // An empty word changes no text, and is valued all the same.
    m_model.wordChanged(m_word->text());
    m_note->setText(m_model.note());
    // The direct call of wordChanged updates only the model, so the box is filled here by hand.
    m_value->setText(QString::number(m_model.value()));
    // The word is shown but cannot be edited here; the focus goes to the note, the one thing to
    // enter.
    m_word->setEnabled(false);
    m_note->setFocus();
}

// The cast relies on kWordDialogId being the id of WordDialogModel alone, which that class returns
// from templateId(). A second model under the same id would be cast to the wrong type.
void registerWordDialogView() {
    ui::QtUi::registerView(kWordDialogId, [](ui::DialogModel& m, QWidget* parent) {
        return std::make_unique<WordDialog>(static_cast<WordDialogModel&>(m), parent);
    });
}

} // namespace dv
