#pragma once

#include "ICypherType.h"
#include "LetterTable.h"
#include "platform/component/ComObject.h"

namespace dv {

// The key byte for a letter given as text: its first character, NUL when empty. A
// non-ASCII character gives its first UTF-8 byte, which is never a letter.
unsigned char letterKey(const QString& name);
unsigned char letterKey(QByteArrayView name);

// Sets the letter named by the first character of name, as Add does: its key byte, and its
// folded letter when that is a letter beyond ASCII.
void addLetter(LetterTable& table, const QString& name, std::int32_t value);

class CypherType : public com::ComObject<ICypherType> {
public:
    com::HRESULT GetCypherEquivalent(const QString& bstrCypher, std::int32_t* pVal) override;
    com::HRESULT get_Name(QString* pVal) override;
    com::HRESULT put_Name(const QString& newVal) override;
    com::HRESULT Add(const QString& bstrName, std::int32_t lValue) override;

    // Direct access for callers inside the library that value many texts.
    const LetterTable& table() const { return m_table; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    LetterTable m_table;
};

} // namespace dv
