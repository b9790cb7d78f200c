#include "CypherDatabase.h"

#include "CypherEditModel.h"
#include "core/CypherText.h"
#include "core/CypherType.h"
#include "core/LetterRule.h"
#include "core/NumberRule.h"
#include "platform/component/ComError.h"
#include "platform/ui/OperationUi.h"
#include "platform/xml/XmlStore.h"

#include <optional>

namespace dv {

namespace {
const xml::StoreFile kSchema{QStringLiteral("CypherSchema.xml"), QStringLiteral("CYPHERSCHEMA"),
                             243};
const xml::StoreFile kDatabase{QStringLiteral("CypherDB.xml"), QStringLiteral("CYPHERDATABASE"),
                               244};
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
    return m_store.operation(m_lastError, [&] {
        // A store that cannot be loaded opens empty; the reason stays as the last error.
        if (const auto loaded = m_store.open(bstrPath, kSchema, kDatabase); !loaded)
            m_lastError = loaded.error().text;
    });
}

com::HRESULT CypherDatabase::AddCypher(const QString& bstrPath, const QString& bstrName) {
    ui::OperationUi ui;
    const char* error = nullptr;
    bool added = false;
    bool nameInUse = false;
    const com::HRESULT hr = m_store.change(m_lastError, [&] {
        // Tested on the file as it is under the lock: two processes importing one name at
        // once cannot both find it free. A name in use is refused before the file is read.
        if (bstrName == kBuiltInCypherName ||
            !m_store.root().childElementsWhere(u"Cypher", u"Name", bstrName).empty()) {
            nameInUse = true;
            return false;
        }
        const auto file = readCypherFile(bstrPath);
        // Each failure has its own message for the user; the store's status stays S_OK.
        const com::HRESULT read = file ? com::S_OK : file.error().code;
        if (read == CYPHER_E_CANNOT_OPEN)
            error = "Unable to open the selected import file!";
        // "fromthe" is kept: the message reads as it always has, and tests compare it whole.
        if (read == CYPHER_E_READ_FAILED)
            error = "Unable to read all the data fromthe selected import file!";
        if (read == CYPHER_E_TOO_LARGE)
            error = "The selected import file is too large for a cypher (more than 1 MiB or "
                    "65536 lines)!";
        // A name is how the cypher is found again, so it is refused rather than altered.
        if (!error && !xml::isXmlText(bstrName))
            error = "The cypher name contains characters that cannot be stored!";
        xml::Element root = m_store.root();
        if (error || root.isNull())
            return false;
        xml::Element cypher = root.appendElement(u"Cypher");
        cypher.setAttribute(u"Name", bstrName);
        for (const CypherLine& line : *file) {
            xml::Element content = cypher.appendElement(u"Content");
            // A stray control character only costs its own letter, not the import.
            content.setAttribute(u"Alpha", xml::toXmlText(decodeCypherText(line.letter)));
            content.setAttribute(u"Value", QString::number(line.value));
        }
        return added = true;
    });
    if (error)
        ui.tell(
            {QString::fromLatin1(error), QStringLiteral("Import Error"), ui::Icon::Exclamation, 0});
    if (hr != com::S_OK)
        return ui.finish(hr);
    if (nameInUse)
        return ui.finish(CYPHER_S_NAME_IN_USE);
    if (!added)
        return ui.finish(CYPHER_S_NOT_ADDED);
    ui.post({ui::kCypherListMessage, 0, 0});
    return ui.finish(com::S_OK);
}

com::HRESULT CypherDatabase::GetCyphers(com::Variant* pVal) {
    if (!pVal)
        return com::E_POINTER;
    // Loading the cyphers is where a changed letter setting takes effect.
    refreshLetterRule();
    return m_store.read(m_lastError, [&] {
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
    return m_store.read(m_lastError, [&] {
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
    return m_store.change(m_lastError, [&] {
        const std::vector<xml::Node> found = m_store.select(bstrItem);
        if (found.empty())
            return false;
        // Only the first match goes, kept: one removal takes one cypher, even of two with
        // one name (which only a file written elsewhere can hold).
        m_store.root().removeChild(found.front());
        return true;
    });
}

com::HRESULT CypherDatabase::GetFileData(const QString& bstrQuery, QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    return m_store.read(m_lastError, [&] {
        const std::vector<xml::Node> found = m_store.select(bstrQuery);
        if (found.empty())
            return;
        QString text;
        for (const xml::Element& letter : found.front().toElement().childElements())
            text += decodeCypherText(cypherExportLine(letter.attributeOr(u"Alpha").toUtf8(),
                                                      letter.attributeOr(u"Value").toUtf8()));
        *pVal = text;
    });
}

com::HRESULT CypherDatabase::Edit(const QString& bstrQuery) {
    ui::OperationUi ui;
    std::optional<CypherEditModel> dialog;
    com::HRESULT hr = m_store.read(m_lastError, [&] {
        const std::vector<xml::Node> found = m_store.select(bstrQuery);
        if (!found.empty())
            dialog.emplace(found.front().toElement());
    });
    if (hr != com::S_OK || !dialog)
        return hr;
    // The dialogs run outside any operation: a call that their event loop delivers works
    // on the database as usual, and the dialog keeps only its copy. Cancel discards that
    // copy, so no later save of another operation can write what the user abandoned.
    if (ui.runModal(*dialog) != ui::kIdOk)
        return com::S_OK;
    return m_store.change(m_lastError, [&] {
        xml::Element cypher = dialog->findIn(m_store.root());
        if (cypher.isNull())
            com::fail(com::E_FAIL, QStringLiteral("The cypher \"%1\" was removed while it "
                                                  "was being edited.")
                                       .arg(dialog->name()));
        dialog->writeTo(cypher);
        return true;
    });
}

} // namespace dv
