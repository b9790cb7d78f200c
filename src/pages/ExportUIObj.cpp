/*
 * Fills a list view with the archive's records and carries out the import, export and delete
 * buttons on it. Scripts enter through the dispatch table. The list to fill or empty on load and
 * unload arrives as an argument, while the buttons use the handle stored by useWordList, so that
 * call has to come before them. Export and delete turn the selected row into a record query and
 * hand it to the archive. A cancelled dialog or a missing selection ends an operation with S_OK
 * and no change.
 */
#include "ExportUIObj.h"

#include "ExportFileName.h"
#include "RecordList.h"
#include "platform/module/LibraryObjects.h"
#include "platform/ui/UiServices.h"
#include "platform/window/ListView.h"

#include <QThread>

namespace dv {

// The names and numbers are what callers bind to, so a C++ method can be renamed freely while its
// entry here stays the same.
const com::DispatchTable<IExportUIObj>& IExportUIObj::dispatchTable() {
    static const auto table = com::DispatchTable<IExportUIObj>()
                                  .method("InitializeListView", 1, &IExportUIObj::showAllWords)
                                  .method("Cleanup", 2, &IExportUIObj::clearWordList)
                                  .method("ListViewWindowHandle", 3, &IExportUIObj::useWordList)
                                  .method("Import", 4, &IExportUIObj::importArchiveFile)
                                  .method("Export", 5, &IExportUIObj::exportSelectedWord)
                                  .method("Delete", 6, &IExportUIObj::deleteSelectedWord)
                                  .done("IExportUIObj");
    return table;
}

namespace lv = window::listView;

namespace {

ui::FileDialog xmlFileDialog(const QString& title) {
    return {title, QStringLiteral("Xml Files"), QStringLiteral("*.xml"), true, 0, {}};
}

const QString kAllRecords = QStringLiteral("Object");

} // namespace

ExportUIObj::ExportUIObj()
    : ExportUIObj(library::create<IXDatabase>(CLSID_XDatabase).valueOr(nullptr)) {}

ExportUIObj::ExportUIObj(com::ComPtr<IXDatabase> archive)
    : m_archive(std::move(archive)) {}

com::HRESULT ExportUIObj::useWordList(com::WindowArg hwnd) {
    // Nothing else sets m_list: showAllWords uses its own argument and does not store it.
    m_list = static_cast<window::WindowHandle>(hwnd);
    return com::S_OK;
}

com::HRESULT ExportUIObj::showAllWords(com::WindowArg hwnd) {
    const auto list = static_cast<window::WindowHandle>(hwnd);
    // A handle without a list model behind it is left alone, before any column is set up.
    if (!m_archive || !lv::modelOf(list))
        return com::S_OK;
    keepSelectionVisible(list);
    setUpColumns(list,
                 {QStringLiteral("Word"), QStringLiteral("Sent"), QStringLiteral("Note"),
                  QStringLiteral("Numeric"), QStringLiteral("Cypher")},
                 100);
    fillRecordList(list, *m_archive, kAllRecords, true);
    return com::S_OK;
}

com::HRESULT ExportUIObj::clearWordList(com::WindowArg hwnd) {
    lv::deleteAllItems(static_cast<window::WindowHandle>(hwnd));
    // The rows are already gone when the wait starts. The sleep blocks the calling thread, so that
    // thread handles no events for half a second.
    QThread::msleep(kCleanupWaitMs);
    return com::S_OK;
}

com::HRESULT ExportUIObj::importArchiveFile() {
    if (!m_archive)
        return com::S_OK;
    const std::optional<QString> path =
        ui::services().openFileName(xmlFileDialog(QStringLiteral("Select File to Import")));
    if (!path)
        return com::S_OK;
    m_archive->AppendXml(*path, com::VARIANT_FALSE);
    // The list is rebuilt from the whole archive instead of adding the new rows, so it shows
    // imported and earlier records together.
    lv::deleteAllItems(m_list);
    fillRecordList(m_list, *m_archive, kAllRecords, true);
    return com::S_OK;
}

com::HRESULT ExportUIObj::exportSelectedWord() {
    if (!m_archive)
        return com::S_OK;
    const std::optional<SelectedRow> selected = selectedRowOrWarn(m_list);
    if (!selected)
        return com::S_OK;
    QString xml;
    m_archive->GetXml(rowRecordQuery(m_list, *m_archive, selected->row), &xml);
    // xml starts out empty, so when GetXml delivers no text the method ends here, before the user
    // is asked for a file name.
    if (xml.isEmpty())
        return com::S_OK;
    const std::optional<QString> chosen =
        ui::services().saveFileName(xmlFileDialog(QStringLiteral("Export File")));
    if (!chosen)
        return com::S_OK;
    // A chosen "out/word" is written as "out/word.xml"; "out/word.old" already has a dot and keeps
    // its name.
    m_archive->ExportToFile(withDefaultExtension(*chosen, QStringLiteral(".xml")), xml);
    return com::S_OK;
}

com::HRESULT ExportUIObj::deleteSelectedWord() {
    if (!m_archive)
        return com::S_OK;
    const std::optional<SelectedRow> selected = selectedRowOrWarn(m_list);
    if (!selected)
        return com::S_OK;
    com::VariantBool removed = com::VARIANT_FALSE;
    // The query is built from the list row, so this has to run before the row is deleted below.
    m_archive->RemoveItem(rowRecordQuery(m_list, *m_archive, selected->row), &removed);
    // Kept on purpose: the row goes even when no record matched any more (another program
    // removed it), since the user asked for it to go and the page never refills on Delete.
    lv::deleteItem(m_list, selected->row);
    return com::S_OK;
}

} // namespace dv
