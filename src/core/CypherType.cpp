/*
 * Keeps a named table of letter values and uses it to value whole texts. A letter is stored under
 * a one-byte key and, when it lies beyond ASCII, also as a wide letter. Valuing applies whatever
 * letterRule() returns at the time of the call, so no totals are stored.
 */
#include "CypherType.h"

#include <QList>

namespace dv {

const com::DispatchTable<ICypherType>& ICypherType::dispatchTable() {
    static const auto table =
        com::DispatchTable<ICypherType>()
            .method("GetCypherEquivalent", 1, &ICypherType::GetCypherEquivalent)
            .get("Name", 2, &ICypherType::get_Name)
            .put("Name", 2, &ICypherType::put_Name)
            .method("Add", 3, &ICypherType::Add)
            .done("ICypherType");
    return table;
}

unsigned char letterKey(QByteArrayView name) {
    return name.isEmpty() ? 0 : static_cast<unsigned char>(name.front());
}

unsigned char letterKey(const QString& name) {
    if (name.isEmpty())
        return 0;
    const QChar c = name.front();
    if (c.unicode() < 0x80)
        return static_cast<unsigned char>(c.unicode());
    // For example, U+00E9 encodes as C3 A9, so its key is 0xC3, which it shares with other
    // characters that start with that byte.
    return static_cast<unsigned char>(QString(c).toUtf8().at(0));
}

com::HRESULT CypherType::GetCypherEquivalent(const QString& bstrCypher, std::int32_t* pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = m_table.value(QStringView(bstrCypher), letterRule());
    return com::S_OK;
}

com::HRESULT CypherType::get_Name(QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = m_name;
    return com::S_OK;
}

com::HRESULT CypherType::put_Name(const QString& newVal) {
    m_name = newVal;
    return com::S_OK;
}

void addLetter(LetterTable& table, const QString& name, std::int32_t value) {
    // An empty name is not refused: it sets the value under key 0.
    table.setLetter(letterKey(name), value);
    // Two UTF-16 units are taken so that a surrogate pair decodes to one code point; if they are
    // two separate characters, only the first is used.
    if (!name.isEmpty() && name.front().unicode() >= 0x80)
        table.setWideLetter(QStringView(name).left(2).toUcs4().value(0), value);
}

com::HRESULT CypherType::Add(const QString& bstrName, std::int32_t lValue) {
    addLetter(m_table, bstrName, lValue);
    return com::S_OK;
}

} // namespace dv
