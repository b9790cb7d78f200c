#pragma once

#include "platform/ui/UiServices.h"

namespace dv {

inline constexpr int kEditDialogId = 148;
inline constexpr int kCypherNameDialogId = 153;

// The boxes of both dialogs keep at most this many characters of what was typed.
inline constexpr int kDialogTextLimit = 259;

// The Cypher Name Dialog (153): asks for a new cypher's name.
class CypherNameModel : public ui::DialogModel {
public:
    // proposed: the name the box starts with, selected (the imported file's base name).
    explicit CypherNameModel(QString proposed = {})
        : m_name(std::move(proposed)) {}
    int templateId() const override { return kCypherNameDialogId; }

    // The proposed name until OK, then the name typed.
    const QString& name() const { return m_name; }
    // OK: the name as typed, neither trimmed nor tested.
    void accept(const QString& typed) { m_name = typed.left(kDialogTextLimit); }

private:
    QString m_name;
};

// The Edit dialog (148): two labelled values, with the warning that a new server sends
// every word again.
class EditModel : public ui::DialogModel {
public:
    EditModel(QString firstLabel, QString firstValue, QString secondLabel, QString secondValue)
        : m_firstLabel(std::move(firstLabel))
        , m_firstValue(std::move(firstValue))
        , m_secondLabel(std::move(secondLabel))
        , m_secondValue(std::move(secondValue)) {}
    int templateId() const override { return kEditDialogId; }

    const QString& firstLabel() const { return m_firstLabel; }
    const QString& firstValue() const { return m_firstValue; }
    const QString& secondLabel() const { return m_secondLabel; }
    const QString& secondValue() const { return m_secondValue; }
    // OK: both value boxes as typed.
    void accept(const QString& first, const QString& second) {
        m_firstValue = first.left(kDialogTextLimit);
        m_secondValue = second.left(kDialogTextLimit);
    }

private:
    QString m_firstLabel;
    QString m_firstValue;
    QString m_secondLabel;
    QString m_secondValue;
};

} // namespace dv
