#pragma once

#include "pages/PageDialogs.h"

#include <QDialog>

class QLineEdit;

namespace dv {

// The Cypher Name Dialog (template 153): a view on a CypherNameModel.
class CypherNameDialog : public QDialog {
    Q_OBJECT
public:
    CypherNameDialog(CypherNameModel& model, QWidget* parent = nullptr);

private:
    CypherNameModel& m_model;
    QLineEdit* m_name;
};

// The Edit dialog (template 148): a view on an EditModel.
class EditDialog : public QDialog {
    Q_OBJECT
public:
    EditDialog(EditModel& model, QWidget* parent = nullptr);

private:
    EditModel& m_model;
    QLineEdit* m_first;
    QLineEdit* m_second;
};

// Registers both views with the Qt UI services.
void registerPageDialogViews();

} // namespace dv
