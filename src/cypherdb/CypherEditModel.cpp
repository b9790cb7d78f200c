/*
 * Keeps a cypher's name and letters as plain strings for the edit dialog, detached from the XML
 * they came from. change() runs the nested value dialog and flags the letter it altered. After OK
 * the caller passes the element found by findIn() to writeTo(), which sets the flagged values
 * alone.
 */
#include "CypherEditModel.h"

#include "core/NumberRule.h"

#include <algorithm>

namespace dv {

CypherEditModel::CypherEditModel(const xml::Element& cypher)
    : m_name(cypher.attributeOr(u"Name")) {
    for (const xml::Element& c : cypher.childElements())
        m_letters.push_back({c.attributeOr(u"Alpha"), c.attributeOr(u"Value")});
}

QStringList CypherEditModel::lines() const {
    QStringList out;
    for (const Letter& l : m_letters)
        out << l.alpha + QLatin1Char(',') + l.value;
    return out;
}

bool CypherEditModel::change(int selected, ui::WindowHandle valueList) {
    if (selected < 0) {
        ui::services().messageBox({QStringLiteral("Please select an item within the list box"),
                                   QStringLiteral("Warning"), ui::Icon::None, valueList});
        return false;
    }
    if (m_letters.empty() || size_t(selected) >= m_letters.size())
        return false;
    Letter& letter = m_letters[size_t(selected)];
    ValueEditModel value(letter.alpha, letter.value);
    if (ui::services().runModal(value, 0) != ui::kIdOk)
        return false;
    // The typed text goes through parseNumber and back, so the letter holds a number's decimal
    // form and not the raw typing.
    letter.value = QString::number(parseNumber(QStringView(value.value())));
    letter.changed = true;
    return true;
}

xml::Element CypherEditModel::findIn(const xml::Element& root) const {
    for (const xml::Element& cypher : root.childElements()) {
        if (cypher.attributeOr(u"Name") != m_name)
            continue;
        const std::vector<xml::Element> letters = cypher.childElements();
        // The four-iterator form compares lengths too, so a cypher that gained or lost a letter
        // does not match. Values are left out, since another writer may have changed them.
        if (std::equal(letters.begin(), letters.end(), m_letters.begin(), m_letters.end(),
                       [](const xml::Element& e, const Letter& l) {
                           return e.attributeOr(u"Alpha") == l.alpha;
                       }))
            return cypher;
    }
    return {};
}

void CypherEditModel::writeTo(xml::Element cypher) const {
    const std::vector<xml::Element> letters = cypher.childElements();
    // Letters pair up by position, which relies on findIn having matched the same order.
    for (size_t i = 0; i < letters.size() && i < m_letters.size(); ++i)
        if (m_letters[i].changed)
            xml::Element(letters[i]).setAttribute(u"Value", m_letters[i].value);
}

} // namespace dv
