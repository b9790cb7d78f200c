#pragma once

#include "WordDialogModel.h"

#include <QDialog>

class QLineEdit;

namespace dv {

// The view of the word dialog: the brand mark, the disabled word box, its built-in value,
// the note box and OK / Cancel.
class WordDialog : public QDialog {
    Q_OBJECT
public:
    WordDialog(WordDialogModel& model, QWidget* parent = nullptr);

private:
    WordDialogModel& m_model;
    QLineEdit* m_word;
    QLineEdit* m_value;
    QLineEdit* m_note;
};

// Registers the view with the Qt UI services.
void registerWordDialogView();

} // namespace dv
