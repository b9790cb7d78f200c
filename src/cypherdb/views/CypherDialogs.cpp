/*
 * Builds the Qt widgets for the two cypher dialogs and links them to their models. The edit dialog
 * fills its list from the model and hands each press of Change to it; the model opens the value
 * dialog, and the list is rebuilt when a value changed. The value dialog writes to its model on OK
 * alone. registerCypherDialogViews must have run before the Qt services can show either model.
 */
#include "CypherDialogs.h"

#include "platform/ui/qt/DialogTemplate.h"
#include "platform/ui/qt/QtUi.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace dv {

using ui::place;
using ui::sizeDialog;

// The dialog holds the model by reference, so the model has to outlive it.
CypherEditDialog::CypherEditDialog(CypherEditModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    setWindowTitle(QStringLiteral("Cypher Edit Dialog"));
    setFont(QApplication::font());
    sizeDialog(this, 211, 193);

    auto* label = place(this, new QLabel(QStringLiteral("Cypher Name:"), this), 0, 9, 10, 54, 13);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_name = place(this, new QLineEdit(this), 209, 69, 7, 81, 17);
    m_name->setReadOnly(true);
    place(this, new QGroupBox(QStringLiteral("Values"), this), 0, 12, 33, 177, 124);
    m_values = place(this, new QListWidget(this), 210, 21, 50, 96, 95);
    m_values->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Rows must stay in the model's letter order, because change() passes the row number on as the
    // letter's index. Sorted rows would edit the wrong letter.
    m_values->setSortingEnabled(false);
    auto* changeButton =
        place(this, new QPushButton(QStringLiteral("Change"), this), 211, 132, 85, 46, 16);
    auto* ok = place(this, new QPushButton(QStringLiteral("OK"), this), ui::kIdOk, 63, 169, 50, 14);
    auto* cancel = place(this, new QPushButton(QStringLiteral("Cancel"), this), ui::kIdCancel, 119,
                         169, 50, 14);
    ok->setDefault(true);
    // The group box is drawn behind the controls it frames.
    findChild<QGroupBox*>()->lower();

    connect(changeButton, &QPushButton::clicked, this, &CypherEditDialog::change);
    // Ends with the command id and not with Qt's Accepted, as the models' callers compare the
    // result with ui::kIdOk.
    connect(ok, &QPushButton::clicked, this, [this] { done(ui::kIdOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::kIdCancel); });

    m_name->setText(m_model.name());
    refill();
}

// Clearing the list drops the selection too, so after a change the user has to select a row again
// before the next one.
void CypherEditDialog::refill() {
    m_values->clear();
    m_values->addItems(m_model.lines());
}

void CypherEditDialog::change() {
    // A list can have a current row that is not selected, for example after it gains focus by
    // keyboard. Testing the selection first turns that case into -1, which makes the model show
    // its warning.
    const int selected = m_values->selectedItems().isEmpty() ? -1 : m_values->currentRow();
    if (m_model.change(selected, ui::handleOf(m_values)))
        refill();
}

ValueDialog::ValueDialog(ValueEditModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model) {
    setWindowTitle(QStringLiteral("Edit"));
    setFont(QApplication::font());
    sizeDialog(this, 139, 73);

    auto* letter = place(this, new QLineEdit(m_model.letter(), this), 206, 12, 23, 28, 13);
    letter->setReadOnly(true);
    letter->setFrame(false);
    // A read-only field without a border reads as a label on the dialog's face.
    QPalette face = letter->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    letter->setPalette(face);
    letter->setAlignment(Qt::AlignCenter);
    m_value = place(this, new QLineEdit(m_model.value(), this), 207, 47, 20, 55, 17);
    auto* ok = place(this, new QPushButton(QStringLiteral("OK"), this), ui::kIdOk, 17, 48, 50, 14);
    auto* cancel =
        place(this, new QPushButton(QStringLiteral("Cancel"), this), ui::kIdCancel, 72, 48, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The text has to reach the model before the dialog ends, because CypherEditModel::change
        // reads value() as soon as the modal run returns. Cancel skips this step and leaves the
        // model as it was.
        m_model.accept(m_value->text());
        done(ui::kIdOk);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::kIdCancel); });
}

void registerCypherDialogViews() {
    // The cast relies on the id: CypherEditModel returns this one from templateId(), as
    // ValueEditModel does the one below. A model of another type under the same id would be cast
    // wrongly.
    ui::QtUi::registerView(kCypherEditDialogId, [](ui::DialogModel& m, QWidget* parent) {
        return std::make_unique<CypherEditDialog>(static_cast<CypherEditModel&>(m), parent);
    });
    ui::QtUi::registerView(kValueDialogId, [](ui::DialogModel& m, QWidget* parent) {
        return std::make_unique<ValueDialog>(static_cast<ValueEditModel&>(m), parent);
    });
}

} // namespace dv
