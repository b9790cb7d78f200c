/*
 * Turns calls from the maintenance page into page navigations or a background upload, and gives
 * the upload page its status text. The navigation methods hand back what OpenPage returns, while
 * the upload method returns without the run's outcome. The two page objects meet only in the
 * shared BackgroundUpload instance: one starts the run, the other reads its status.
 */
#include "MaintenanceUIObj.h"

#include "navigation/Navigation.h"
#include "platform/module/LibraryObjects.h"
#include "platform/ui/UiServices.h"
#include "prefs/BackgroundUpload.h"

namespace dv {

// The names a page calls differ from the C++ ones: "Import" opens the cypher page and "Export" the
// archive page.
const com::DispatchTable<IMaintenanceUIObj>& IMaintenanceUIObj::dispatchTable() {
    static const auto table = com::DispatchTable<IMaintenanceUIObj>()
                                  .method("Import", 1, &IMaintenanceUIObj::openCypherPage)
                                  .method("Export", 2, &IMaintenanceUIObj::openArchivePage)
                                  .method("Upload", 3, &IMaintenanceUIObj::uploadPendingWords)
                                  .method("Description", 4, &IMaintenanceUIObj::openDescriptionPage)
                                  .done("IMaintenanceUIObj");
    return table;
}

const com::DispatchTable<IUploadUIObj>& IUploadUIObj::dispatchTable() {
    static const auto table = com::DispatchTable<IUploadUIObj>()
                                  .get("Status", 1, &IUploadUIObj::get_Status)
                                  .done("IUploadUIObj");
    return table;
}

// If the archive cannot be made, the object still comes up with a null one; navigation does not
// need it.
MaintenanceUIObj::MaintenanceUIObj()
    : MaintenanceUIObj(library::create<IXDatabase>(CLSID_XDatabase).valueOr(nullptr)) {}

MaintenanceUIObj::MaintenanceUIObj(com::ComPtr<IXDatabase> archive)
    : m_archive(std::move(archive)) {}

com::HRESULT MaintenanceUIObj::openCypherPage() {
    return OpenPage(kCypherPage);
}

com::HRESULT MaintenanceUIObj::openArchivePage() {
    return OpenPage(kArchivePage);
}

com::HRESULT MaintenanceUIObj::uploadPendingWords() {
    // Off the window's thread, so the page and the browser stay usable; the status bar
    // shows its progress, and a run that stopped early or had words refused says so.
    BackgroundUpload::instance().start(
        m_archive, UploadVariant::MaintenancePage, nullptr, [](const UploadRun& run) {
            // The callback captures nothing, so it does not depend on this object still being
            // there when the run ends.
            if (const QString report = uploadReport(run); !report.isEmpty())
                ui::services().messageBox(
                    {report, QStringLiteral("Upload"), ui::Icon::Exclamation, 0});
        });
    return com::S_OK;
}

com::HRESULT MaintenanceUIObj::openDescriptionPage() {
    return OpenPage(kDescriptionPage);
}

com::HRESULT UploadUIObj::get_Status(QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = BackgroundUpload::instance().status();
    return com::S_OK;
}

} // namespace dv
