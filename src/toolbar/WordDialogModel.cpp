/*
 * Holds the word, value and note of the word dialog, valuing the word through its own Gematria
 * object and reporting an overlong note through the UI services.
 */
#include "WordDialogModel.h"

namespace dv {

WordDialogModel::WordDialogModel(QString word, std::int32_t value)
    : m_word(std::move(word))
    , m_value(value)
    , m_gematria(com::ComPtr<Gematria>::adopt(new Gematria())) {}

void WordDialogModel::wordChanged(const QString& text) {
    std::int32_t value = 0;
    // A failed valuation keeps the previous value instead of showing 0.
    if (com::succeeded(m_gematria->GetCypherEquivalent(text.left(kWordBoxLimit - 1), &value)))
        m_value = value;
}

void WordDialogModel::refuseNoteOverflow(ui::WindowHandle dialog) const {
    ui::services().messageBox({QStringLiteral("Max text for this item is: %1").arg(kNoteLimit),
                               QStringLiteral("Note Limit"), ui::Icon::None, dialog});
}

} // namespace dv
