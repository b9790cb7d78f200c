/*
 * Builds one shared letter table on first use, and gives each built-in cypher object its own copy
 * to value texts with.
 */
#include "Gematria.h"

namespace dv {

const com::DispatchTable<IGematria>& IGematria::dispatchTable() {
    static const auto table = com::DispatchTable<IGematria>()
                                  .method("GetCypherEquivalent", 1, &IGematria::GetCypherEquivalent)
                                  .done("IGematria");
    return table;
}

const LetterTable& builtInTable() {
    static const LetterTable table = [] {
        LetterTable t;
        // The counter drops by one per letter, so N lands on 0 and adds nothing although it is
        // stored.
        std::int32_t counter = 13;
        for (char c : QByteArrayView("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            t.setLetter(static_cast<unsigned char>(c), counter--);
        return t;
    }();
    return table;
}

Gematria::Gematria()
    : m_table(builtInTable()) {
    refreshLetterRule();
}

// The rule is looked up on each call, so a later change also reaches existing objects.
com::HRESULT Gematria::GetCypherEquivalent(const QString& bstrCypher, std::int32_t* pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = m_table.value(QStringView(bstrCypher), letterRule());
    return com::S_OK;
}

} // namespace dv
