#pragma once

#include "cypherdb/CypherEditModel.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace dv {

// The Cypher Edit Dialog (template 154): a view on a CypherEditModel.
class CypherEditDialog : public QDialog {
    Q_OBJECT
public:
    CypherEditDialog(CypherEditModel& model, QWidget* parent = nullptr);

private:
    void refill();
    void change();

    CypherEditModel& m_model;
    QLineEdit* m_name;
    QListWidget* m_values;
};

// The value dialog (template 155): a view on a ValueEditModel.
class ValueDialog : public QDialog {
    Q_OBJECT
public:
    ValueDialog(ValueEditModel& model, QWidget* parent = nullptr);

private:
    ValueEditModel& m_model;
    QLineEdit* m_value;
};

// Registers both views with the Qt UI services.
void registerCypherDialogViews();

} // namespace dv
