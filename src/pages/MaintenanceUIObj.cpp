#include "MaintenanceUIObj.h"

#include "Library.h"
#include "PageHosting.h"
#include "platform/ui/UiServices.h"
#include "prefs/BulkUpload.h"

namespace dv {

const com::DispatchTable<IMaintenanceUIObj>& IMaintenanceUIObj::dispatchTable() {
    static const auto table = com::DispatchTable<IMaintenanceUIObj>()
                                  .method("Import", 1, &IMaintenanceUIObj::Import)
                                  .method("Export", 2, &IMaintenanceUIObj::Export)
                                  .method("Upload", 3, &IMaintenanceUIObj::Upload)
                                  .method("Description", 4, &IMaintenanceUIObj::Description)
                                  .done("IMaintenanceUIObj");
    return table;
}

MaintenanceUIObj::MaintenanceUIObj()
    : MaintenanceUIObj(library::create<IXDatabase>(CLSID_XDatabase)) {}

MaintenanceUIObj::MaintenanceUIObj(com::ComPtr<IXDatabase> archive)
    : m_archive(std::move(archive)) {}

com::HRESULT MaintenanceUIObj::Import() {
    return OpenPage(kCypherPage);
}

com::HRESULT MaintenanceUIObj::Export() {
    return OpenPage(kArchivePage);
}

com::HRESULT MaintenanceUIObj::Upload() {
    if (m_archive)
        bulkUpload(*m_archive, UploadVariant::MaintenancePage, &ui::services());
    return com::S_OK;
}

com::HRESULT MaintenanceUIObj::Description() {
    return OpenPage(kDescriptionPage);
}

} // namespace dv
