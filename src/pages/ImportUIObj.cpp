/*
 * Shows the names of the stored cyphers in a list view and runs the import, export, edit and
 * delete buttons on them. The script first hands over the list through useCypherList; the other
 * methods work on that stored handle. Import, export, edit and delete end in refresh when they run
 * through, which reloads the names from the database and posts a message to the toolbar. The
 * selected row's text is the key: it becomes the query that finds the cypher in the database.
 * Without a database, a selection or a confirmed dialog, the buttons return S_OK and change
 * nothing.
 */
#include "ImportUIObj.h"

#include "ExportFileName.h"
#include "PageDialogs.h"
#include "RecordList.h"
#include "core/CypherText.h"
#include "flows/Flows.h"
#include "flows/LetterNotice.h"
#include "platform/module/LibraryObjects.h"
#include "platform/module/Locations.h"
#include "platform/ui/UiServices.h"
#include "platform/window/ListView.h"

#include <QFileInfo>

namespace dv {

const com::DispatchTable<IImportUIObj>& IImportUIObj::dispatchTable() {
    static const auto table = com::DispatchTable<IImportUIObj>()
                                  .method("Import", 1, &IImportUIObj::importCypherFile)
                                  .method("Export", 2, &IImportUIObj::exportSelectedCypher)
                                  .method("Edit", 3, &IImportUIObj::editSelectedCypher)
                                  .method("Delete", 4, &IImportUIObj::deleteSelectedCypher)
                                  .method("SetListViewHandle", 5, &IImportUIObj::useCypherList)
                                  .method("Initialize", 6, &IImportUIObj::showCyphers)
                                  .method("Cleanup", 7, &IImportUIObj::clearCypherList)
                                  .done("IImportUIObj");
    return table;
}

namespace lv = window::listView;

namespace {

// Reads the names through a variant; when it holds anything but a string array, including when the
// call left it empty, the result is an empty list.
QStringList cypherNames(ICypherDatabase& db) {
    com::Variant names;
    db.GetCypherNames(&names);
    return names.type() == com::VarType::StringArray ? names.toStringArray() : QStringList();
}

ui::FileDialog textFileDialog(const QString& title, const QString& folder = {}) {
    return {title, QStringLiteral("Text Files"), QStringLiteral("*.txt"), true, 0, folder};
}

} // namespace

// When the shared database cannot be created, m_db is null; the object still exists and its
// methods skip the database work.
ImportUIObj::ImportUIObj()
    : ImportUIObj(library::create<ICypherDatabase>(CLSID_CypherDatabase).valueOr(nullptr)) {}

ImportUIObj::ImportUIObj(com::ComPtr<ICypherDatabase> db)
    : m_db(std::move(db)) {}

com::HRESULT ImportUIObj::useCypherList(com::WindowArg newVal) {
    m_list = static_cast<window::WindowHandle>(newVal);
    return com::S_OK;
}

// Needs the handle from useCypherList, since it takes no list of its own. The columns are set up
// even without a database; only the rows are then missing.
com::HRESULT ImportUIObj::showCyphers() {
    keepSelectionVisible(m_list);
    setUpColumns(m_list, {QStringLiteral("Cypher Name")}, 350);
    refresh();
    return com::S_OK;
}

// Rebuilds the list from the database, so rows never have to be patched one by one after a change.
// With a null database it returns before touching the rows or the toolbar.
void ImportUIObj::refresh() {
    if (!m_db)
        return;
    lv::deleteAllItems(m_list);
    const QStringList names = cypherNames(*m_db);
    // The index doubles as the row number, so the rows keep the order in which the database gives
    // the names.
    for (int i = 0; i < names.size(); ++i)
        lv::insertItem(m_list, i, names[i]);
    // Posted on each refresh, the first filling by showCyphers included, not just after a change
    // to the cyphers.
    ui::services().postToToolbar({ui::kCypherListMessage, 0, 0});
}

// Gives the text of the selected row. The helper deals with a missing selection, so callers just
// stop on nullopt without a message of their own.
std::optional<QString> ImportUIObj::selectedName() {
    if (const std::optional<SelectedRow> selected = selectedRowOrWarn(m_list))
        return selected->text;
    return std::nullopt;
}

com::HRESULT ImportUIObj::clearCypherList() {
    lv::deleteAllItems(m_list);
    return com::S_OK;
}

com::HRESULT ImportUIObj::importCypherFile() {
    if (!m_db)
        return com::S_OK;
    const std::optional<QString> path =
        // The ready-made cyphers are the first place a new user looks.
        ui::services().openFileName(
            textFileDialog(QStringLiteral("Select File to Import"),
                           shippedCyphersFolder(QFileInfo(library::path()).absolutePath())));
    if (!path)
        return com::S_OK;
    // "English Ordinal.txt" is imported as "English Ordinal" with a press of Enter.
    CypherNameModel dialog(QFileInfo(*path).completeBaseName());
    // Nothing has been stored up to this point, so leaving the dialog by anything but OK needs no
    // undoing.
    if (ui::services().runModal(dialog, 0) != ui::kIdOk)
        return com::S_OK;
    // The database tests the name in the same change as the add, so another window or
    // process importing the same name meanwhile cannot make it twice.
    if (m_db->AddCypher(*path, dialog.name()) == CYPHER_S_NAME_IN_USE) {
        ui::services().beep(ui::Beep::Exclamation);
        ui::services().messageBox(
            {flows::kDuplicateNameText, flows::kDuplicateNameCaption, ui::Icon::None, 0});
        return com::S_OK;
    }
    // The list already shows the new cypher when the notice below appears; the notice informs and
    // does not hold back the import.
    refresh();
    if (const auto notice = flows::lettersBeyondAsciiNotice(m_db.get(), dialog.name()))
        ui::services().messageBox({*notice, flows::kLetterNoticeCaption, ui::Icon::Information, 0});
    return com::S_OK;
}

com::HRESULT ImportUIObj::exportSelectedCypher() {
    if (!m_db)
        return com::S_OK;
    const std::optional<QString> name = selectedName();
    if (!name)
        return com::S_OK;
    QString text;
    m_db->GetFileData(flows::cypherNameQuery(*name), &text);
    // text starts empty, so a query that delivers no data ends here, before a file name is asked
    // for.
    if (text.isEmpty())
        return com::S_OK;
    const std::optional<QString> chosen =
        ui::services().saveFileName(textFileDialog(QStringLiteral("Export File")));
    if (!chosen)
        return com::S_OK;
    // A file that cannot be created is reported like a failed write: the user asked for it.
    if (!writeCypherExportFile(withDefaultExtension(*chosen, QStringLiteral(".txt")), text)) {
        // "tothe" is kept on purpose: the message reads as it always has.
        ui::services().messageBox(
            {QStringLiteral("Unable to write all the data tothe selected export file!"),
             QStringLiteral("Export Error"), ui::Icon::Exclamation, 0});
        return com::S_OK;
    }
    refresh();
    return com::S_OK;
}

com::HRESULT ImportUIObj::editSelectedCypher() {
    if (!m_db)
        return com::S_OK;
    if (const std::optional<QString> name = selectedName()) {
        // The selected name is read before the refresh, which deletes the rows it comes from.
        m_db->Edit(flows::cypherNameQuery(*name));
        refresh();
    }
    return com::S_OK;
}

com::HRESULT ImportUIObj::deleteSelectedCypher() {
    if (!m_db)
        return com::S_OK;
    if (const std::optional<QString> name = selectedName()) {
        // The row is not removed directly: the refresh shows what the database still holds, so a
        // cypher that was not removed stays visible.
        m_db->RemoveItem(flows::cypherNameQuery(*name));
        refresh();
    }
    return com::S_OK;
}

} // namespace dv
