#include "ExportUIObj.h"

#include "Library.h"
#include "ListView.h"
#include "PageQueries.h"
#include "RecordList.h"
#include "platform/ui/UiServices.h"

#include <QThread>

namespace dv {

const com::DispatchTable<IExportUIObj>& IExportUIObj::dispatchTable() {
    static const auto table =
        com::DispatchTable<IExportUIObj>()
            .method("InitializeListView", 1, &IExportUIObj::InitializeListView)
            .method("Cleanup", 2, &IExportUIObj::Cleanup)
            .method("ListViewWindowHandle", 3, &IExportUIObj::ListViewWindowHandle)
            .method("Import", 4, &IExportUIObj::Import)
            .method("Export", 5, &IExportUIObj::Export)
            .method("Delete", 6, &IExportUIObj::Delete)
            .done("IExportUIObj");
    return table;
}

namespace {

ui::FileDialog xmlFileDialog(const QString& title) {
    return {title, QStringLiteral("Xml Files"), QStringLiteral("*.xml"), true, 0};
}

const QString kAllRecords = QStringLiteral("Object");

} // namespace

ExportUIObj::ExportUIObj()
    : ExportUIObj(library::create<IXDatabase>(CLSID_XDatabase)) {}

ExportUIObj::ExportUIObj(com::ComPtr<IXDatabase> archive)
    : m_archive(std::move(archive)) {}

com::HRESULT ExportUIObj::ListViewWindowHandle(std::int32_t hwnd) {
    m_list = static_cast<std::uint32_t>(hwnd);
    return com::S_OK;
}

com::HRESULT ExportUIObj::InitializeListView(std::int32_t hwnd) {
    ListView* list = listViewOf(static_cast<std::uint32_t>(hwnd));
    if (!list || !m_archive)
        return com::S_OK;
    list->addStyle(kShowSelectionAlways);
    setUpRecordColumns(*list,
                       {QStringLiteral("Word"), QStringLiteral("Sent"), QStringLiteral("Note"),
                        QStringLiteral("Numeric"), QStringLiteral("Cypher")});
    fillRecordList(*list, *m_archive, kAllRecords, true);
    return com::S_OK;
}

com::HRESULT ExportUIObj::Cleanup(std::int32_t hwnd) {
    if (ListView* list = listViewOf(static_cast<std::uint32_t>(hwnd)))
        list->deleteAllItems();
    QThread::msleep(kCleanupWaitMs);
    return com::S_OK;
}

std::optional<SelectedRow> ExportUIObj::selectedRow() {
    ListView* list = listViewOf(m_list);
    const int row = list ? list->nextSelected(-1) : -1;
    if (row < 0) {
        showSelectionWarning(m_list);
        return std::nullopt;
    }
    return SelectedRow{row, list->itemText(row, 0)};
}

com::HRESULT ExportUIObj::Import() {
    if (!m_archive)
        return com::S_OK;
    const std::optional<QString> path =
        ui::services().openFileName(xmlFileDialog(QStringLiteral("Select File to Import")));
    if (!path)
        return com::S_OK;
    m_archive->AppendXml(*path, com::VARIANT_FALSE);
    if (ListView* list = listViewOf(m_list)) {
        list->deleteAllItems();
        fillRecordList(*list, *m_archive, kAllRecords, true);
    }
    return com::S_OK;
}

com::HRESULT ExportUIObj::Export() {
    if (!m_archive)
        return com::S_OK;
    const std::optional<SelectedRow> selected = selectedRow();
    if (!selected)
        return com::S_OK;
    QString xml;
    m_archive->GetXml(wordQuery(selected->text), &xml);
    if (xml.isEmpty())
        return com::S_OK;
    const std::optional<QString> chosen =
        ui::services().saveFileName(xmlFileDialog(QStringLiteral("Export File")));
    if (!chosen)
        return com::S_OK;
    m_archive->ExportToFile(withDefaultExtension(*chosen, QStringLiteral(".xml")), xml);
    return com::S_OK;
}

com::HRESULT ExportUIObj::Delete() {
    if (!m_archive)
        return com::S_OK;
    const std::optional<SelectedRow> selected = selectedRow();
    if (!selected)
        return com::S_OK;
    com::VariantBool removed = com::VARIANT_FALSE;
    m_archive->RemoveItem(wordQuery(selected->text), &removed);
    if (ListView* list = listViewOf(m_list))
        list->deleteItem(selected->row);
    return com::S_OK;
}

} // namespace dv
