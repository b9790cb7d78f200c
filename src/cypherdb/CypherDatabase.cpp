#include "CypherDatabase.h"

#include "CypherEditModel.h"
#include "core/CypherText.h"
#include "core/CypherType.h"
#include "core/NumberRule.h"
#include "platform/component/ComError.h"
#include "platform/ui/UiServices.h"
#include "platform/xml/XmlStore.h"

namespace dv {

namespace {
const xml::StoreFile kSchema{QStringLiteral("CypherSchema.xml"), QStringLiteral("CYPHERSCHEMA"),
                             243};
const xml::StoreFile kDatabase{QStringLiteral("CypherDB.xml"), QStringLiteral("CYPHERDATABASE"),
                               244};

void importError(const char* text) {
    ui::services().messageBox(
        {QString::fromLatin1(text), QStringLiteral("Import Error"), ui::Icon::Exclamation, 0});
}
} // namespace

const com::DispatchTable<ICypherDatabase>& ICypherDatabase::dispatchTable() {
    static const auto table =
        com::DispatchTable<ICypherDatabase>()
            .method("OpenCypherDatabase", 1, &ICypherDatabase::OpenCypherDatabase)
            .method("AddCypher", 2, &ICypherDatabase::AddCypher)
            .method("GetCyphers", 3, &ICypherDatabase::GetCyphers)
            .method("GetCypherNames", 4, &ICypherDatabase::GetCypherNames)
            .method("RemoveItem", 5, &ICypherDatabase::RemoveItem)
            .method("GetFileData", 6, &ICypherDatabase::GetFileData)
            .method("Edit", 7, &ICypherDatabase::Edit)
            .done("ICypherDatabase");
    return table;
}

com::HRESULT CypherDatabase::OpenCypherDatabase(const QString& bstrPath) {
    return com::guard(m_lastError, [&] {
        QString loadError;
        m_store.open(bstrPath, kSchema, kDatabase, &loadError);
        if (!loadError.isEmpty())
            m_lastError = loadError;
    });
}

com::HRESULT CypherDatabase::AddCypher(const QString& bstrPath, const QString& bstrName) {
    return com::guard(m_lastError, [&] {
        const CypherFile file = readCypherFile(bstrPath);
        if (file.error == CypherFileError::CannotOpen)
            return importError("Unable to open the selected import file!");
        if (file.error == CypherFileError::ReadFailed)
            return importError("Unable to read all the data fromthe selected import file!");
        xml::Element root = m_store.root();
        if (root.isNull())
            return;
        xml::Element cypher = root.appendElement(u"Cypher");
        cypher.setAttribute(u"Name", bstrName);
        for (const CypherLine& line : file.lines) {
            xml::Element content = cypher.appendElement(u"Content");
            content.setAttribute(u"Alpha", QString::fromUtf8(line.letter));
            content.setAttribute(u"Value", QString::number(line.value));
        }
        m_store.save();
        ui::services().postToToolbar({ui::kCypherListMessage, 0, 0});
    });
}

com::HRESULT CypherDatabase::GetCyphers(com::Variant* pVal) {
    if (!pVal)
        return com::E_POINTER;
    return com::guard(m_lastError, [&] {
        const std::vector<xml::Node> cyphers = m_store.select(QStringLiteral("*"));
        if (cyphers.empty())
            return;
        com::Variant::DispatchArray array;
        array.reserve(cyphers.size());
        for (const xml::Node& node : cyphers) {
            const xml::Element cypher = node.toElement();
            auto type = com::ComObject<ICypherType>::make<CypherType>();
            type->put_Name(cypher.attributeOr(u"Name"));
            // A letter without both attributes cannot be read and is passed over.
            for (const xml::Element& letter : cypher.childElements()) {
                const auto alpha = letter.attribute(u"Alpha");
                const auto value = letter.attribute(u"Value");
                if (alpha && value)
                    type->Add(*alpha, parseNumber(QStringView(*value)));
            }
            array.push_back(type.as<com::IDispatch>());
        }
        *pVal = com::Variant(std::move(array));
    });
}

com::HRESULT CypherDatabase::GetCypherNames(com::Variant* pVals) {
    if (!pVals)
        return com::E_POINTER;
    return com::guard(m_lastError, [&] {
        const std::vector<xml::Node> cyphers = m_store.select(QStringLiteral("*"));
        if (cyphers.empty())
            return;
        QStringList names;
        for (const xml::Node& node : cyphers)
            names << node.toElement().attributeOr(u"Name");
        *pVals = com::Variant(std::move(names));
    });
}

com::HRESULT CypherDatabase::RemoveItem(const QString& bstrItem) {
    return com::guard(m_lastError, [&] {
        const std::vector<xml::Node> found = m_store.select(bstrItem);
        if (found.empty())
            return;
        m_store.root().removeChild(found.front());
        m_store.save();
    });
}

com::HRESULT CypherDatabase::GetFileData(const QString& bstrQuery, QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    return com::guard(m_lastError, [&] {
        const std::vector<xml::Node> found = m_store.select(bstrQuery);
        if (found.empty())
            return;
        QString text;
        for (const xml::Element& letter : found.front().toElement().childElements())
            text += QString::fromUtf8(cypherExportLine(letter.attributeOr(u"Alpha").toUtf8(),
                                                       letter.attributeOr(u"Value").toUtf8()));
        *pVal = text;
    });
}

com::HRESULT CypherDatabase::Edit(const QString& bstrQuery) {
    return com::guard(m_lastError, [&] {
        const std::vector<xml::Node> found = m_store.select(bstrQuery);
        if (found.empty())
            return;
        CypherEditModel dialog(found.front().toElement());
        if (ui::services().runModal(dialog, 0) == ui::kIdOk)
            m_store.save();
    });
}

} // namespace dv
