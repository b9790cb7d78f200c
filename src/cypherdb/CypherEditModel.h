#pragma once

#include "platform/ui/UiServices.h"
#include "platform/xml/XmlDocument.h"

#include <QStringList>

namespace dv {

inline constexpr int kCypherEditDialogId = 154;
inline constexpr int kValueDialogId = 155;

// The value dialog (155): shows a letter and lets the user type its value.
class ValueEditModel : public ui::DialogModel {
public:
    ValueEditModel(QString letter, QString value)
        : m_letter(std::move(letter))
        , m_value(std::move(value)) {}
    int templateId() const override { return kValueDialogId; }

    const QString& letter() const { return m_letter; }
    const QString& value() const { return m_value; }
    // OK: keeps at most the first 99 characters of what the user typed.
    void accept(const QString& typed) { m_value = typed.left(99); }

private:
    QString m_letter;
    QString m_value;
};

// The Cypher Edit Dialog (154) working directly on a cypher element of the database:
// each change applies to the in-memory document at once.
class CypherEditModel : public ui::DialogModel {
public:
    explicit CypherEditModel(xml::Element cypher)
        : m_cypher(cypher) {}
    int templateId() const override { return kCypherEditDialogId; }

    // The name box's text.
    QString name() const;
    // The value list: "Alpha,Value" per letter in document order.
    QStringList lines() const;
    // The Change button with the list's selected index (-1 for none). valueList owns the
    // warning box. Returns true when a value was changed (the list is then rebuilt).
    bool change(int selected, ui::WindowHandle valueList = 0);

private:
    xml::Element m_cypher;
};

} // namespace dv
