#include "CypherEditModel.h"

#include "core/NumberRule.h"

namespace dv {

QString CypherEditModel::name() const {
    return m_cypher.attributeOr(u"Name");
}

QStringList CypherEditModel::lines() const {
    QStringList out;
    for (const xml::Element& c : m_cypher.childElements())
        out << c.attributeOr(u"Alpha") + QLatin1Char(',') + c.attributeOr(u"Value");
    return out;
}

bool CypherEditModel::change(int selected, ui::WindowHandle valueList) {
    if (selected < 0) {
        ui::services().messageBox({QStringLiteral("Please select an item within the list box"),
                                   QStringLiteral("Warning"), ui::Icon::None, valueList});
        return false;
    }
    const std::vector<xml::Element> letters = m_cypher.childElements();
    if (letters.empty() || size_t(selected) >= letters.size())
        return false;
    xml::Element letter = letters[size_t(selected)];
    ValueEditModel value(letter.attributeOr(u"Alpha"), letter.attributeOr(u"Value"));
    if (ui::services().runModal(value, 0) != ui::kIdOk)
        return false;
    letter.setAttribute(u"Value", QString::number(parseNumber(QStringView(value.value()))));
    return true;
}

} // namespace dv
