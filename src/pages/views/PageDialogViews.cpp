/*
 * Builds two dialogs that edit text held in a model. Each constructor copies the model's text into
 * boxes at fixed positions; OK hands the edited text back through accept and then ends the dialog,
 * while Cancel ends it with the model unchanged. The dialogs keep a reference to the model, so it
 * must outlive them. Registration ties each dialog id to its view and has to run before a dialog
 * is opened by id.
 */
#include "PageDialogViews.h"

#include "platform/ui/qt/DialogTemplate.h"
#include "platform/ui/qt/QtUi.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dv {

using ui::place;
using ui::sizeDialog;

namespace {

// A read-only box without a border reads as a label on the dialog's face.
QLineEdit* labelBox(QLineEdit* box) {
    box->setReadOnly(true);
    box->setFrame(false);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFocusPolicy(Qt::NoFocus);
    QPalette face = box->palette();
    // Line edits paint their background with the Base role, so giving it the Window colour blends
    // the box into the dialog.
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    box->setPalette(face);
    return box;
}

} // namespace

CypherNameDialog::CypherNameDialog(CypherNameModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    setWindowTitle(QStringLiteral("Cypher Name Dialog"));
    setFont(QApplication::font());
    sizeDialog(this, 274, 70);

    auto* label = place(this, new QLabel(QStringLiteral("Enter the name of the cypher:"), this), 0,
                        9, 17, 121, 16);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_name = place(this, new QLineEdit(m_model.name(), this), 206, 143, 12, 118, 16);
    // Cuts a longer name from the model to the limit, which drops any selection, so selectAll has
    // to follow.
    m_name->setMaxLength(kDialogTextLimit);
    m_name->selectAll();
    auto* ok = place(this, new QPushButton(QStringLiteral("OK"), this), ui::kIdOk, 78, 41, 50, 14);
    auto* cancel = place(this, new QPushButton(QStringLiteral("Cancel"), this), ui::kIdCancel, 147,
                         41, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The model is updated before done, so whoever sees kIdOk as the result can already read
        // the new name.
        m_model.accept(m_name->text());
        done(ui::kIdOk);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::kIdCancel); });
}

EditDialog::EditDialog(EditModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    setWindowTitle(QStringLiteral("Edit"));
    setFont(QApplication::font());
    sizeDialog(this, 335, 111);

    labelBox(place(this, new QLineEdit(m_model.firstLabel(), this), 206, 5, 12, 80, 14));
    // Captions end at 5 + 80 = 85 and values start at 91, a gap of 6 in both rows.
    m_first = place(this, new QLineEdit(m_model.firstValue(), this), 207, 91, 12, 224, 14);
    labelBox(place(this, new QLineEdit(m_model.secondLabel(), this), 208, 5, 30, 80, 14));
    m_second = place(this, new QLineEdit(m_model.secondValue(), this), 209, 91, 30, 224, 14);
    for (QLineEdit* value : {m_first, m_second}) {
        value->setMaxLength(kDialogTextLimit);
        // Shows a long value from its start; the cursor would otherwise sit at the end and scroll
        // the beginning out of view.
        value->setCursorPosition(0);
    }
    auto* warning = place(
        this,
        new QLabel(
            QStringLiteral(
                "Warning:  Changing the server name will cause all of your words to be resent"),
            this),
        0, 71, 55, 245, 10);
    ui::growToTheLeft(warning);
    auto* ok = place(this, new QPushButton(QStringLiteral("OK"), this), ui::kIdOk, 127, 83, 50, 14);
    auto* cancel = place(this, new QPushButton(QStringLiteral("Cancel"), this), ui::kIdCancel, 184,
                         83, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        m_model.accept(m_first->text(), m_second->text());
        done(ui::kIdOk);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::kIdCancel); });
}

void registerPageDialogViews() {
    // The cast is unchecked, so each id must be opened with the model type named in its lambda.
    ui::QtUi::registerView(kCypherNameDialogId, [](ui::DialogModel& m, QWidget* parent) {
        return std::make_unique<CypherNameDialog>(static_cast<CypherNameModel&>(m), parent);
    });
    ui::QtUi::registerView(kEditDialogId, [](ui::DialogModel& m, QWidget* parent) {
        return std::make_unique<EditDialog>(static_cast<EditModel&>(m), parent);
    });
}

} // namespace dv
