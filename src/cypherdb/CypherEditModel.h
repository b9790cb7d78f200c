#pragma once

#include "platform/ui/UiServices.h"
#include "platform/xml/XmlDocument.h"

#include <QStringList>
#include <vector>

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

// The Cypher Edit Dialog (154) on a copy of a cypher's name and letters. The dialogs run
// their own event loop, in which anything (another window, a page's script, another
// process) may change or remove the cypher; after OK the values the user changed are
// written back to the cypher as it is then (findIn, writeTo), after Cancel nothing is.
class CypherEditModel : public ui::DialogModel {
public:
    explicit CypherEditModel(const xml::Element& cypher);
    int templateId() const override { return kCypherEditDialogId; }

    // The name box's text.
    QString name() const { return m_name; }
    // The value list: "Alpha,Value" per letter in document order.
    QStringList lines() const;
    // The Change button with the list's selected index (-1 for none). valueList owns the
    // warning box. Returns true when a value was changed (the list is then rebuilt).
    bool change(int selected, ui::WindowHandle valueList = 0);

    // The cypher this dialog shows, among root's children as they are now: the first with
    // its name and the same letters in the same order. Null when it is gone.
    xml::Element findIn(const xml::Element& root) const;
    // Sets the values that the user changed on cypher (found by findIn); the others keep
    // what cypher holds, which another writer may have changed meanwhile.
    void writeTo(xml::Element cypher) const;

private:
    struct Letter {
        QString alpha;
        QString value;
        bool changed = false;
    };
    QString m_name;
    std::vector<Letter> m_letters;
};

} // namespace dv
