#pragma once

#include "IGematria.h"
#include "LetterTable.h"
#include "platform/component/ComObject.h"

namespace dv {

// The built-in table, filled from "ABC...Z" with 13 down to -12.
const LetterTable& builtInTable();

class Gematria : public com::ComObject<IGematria> {
public:
    // Reads the letter rule afresh (LetterRule.h): a new built-in cypher follows the setting.
    Gematria();
    com::HRESULT GetCypherEquivalent(const QString& bstrCypher, std::int32_t* pVal) override;
    const LetterTable& table() const { return m_table; }

private:
    LetterTable m_table;
};

} // namespace dv
