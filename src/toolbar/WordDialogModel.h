#pragma once

#include "core/Gematria.h"
#include "platform/ui/UiServices.h"

namespace dv {

inline constexpr int kWordDialogId = 149;
// The word box takes 512 characters and is read back 511 at a time.
inline constexpr int kWordBoxLimit = 512;
inline constexpr int kNoteLimit = 200;

// The word dialog (template 149): shows the word about to be archived with its built-in
// value and asks for a note. The only place where a note is entered.
class WordDialogModel : public ui::DialogModel {
public:
    // value is the caller's; the dialog replaces it with the built-in value on opening,
    // kept whatever cypher the list holds: the archive still records the list's value.
    explicit WordDialogModel(QString word, std::int32_t value = 0);
    int templateId() const override { return kWordDialogId; }

    const QString& word() const { return m_word; }
    std::int32_t value() const { return m_value; }
    const QString& note() const { return m_note; }

    // The word box's text changed: its first 511 characters valued under the built-in
    // cypher become the dialog's value.
    void wordChanged(const QString& text);
    // The user tried to type beyond the note box's limit: the "Note Limit" box.
    void refuseNoteOverflow(ui::WindowHandle dialog) const;
    // OK: keeps at most the note box's 200 characters.
    void accept(const QString& note) { m_note = note.left(kNoteLimit); }

private:
    QString m_word;
    std::int32_t m_value;
    QString m_note;
    com::ComPtr<Gematria> m_gematria;
};

} // namespace dv
