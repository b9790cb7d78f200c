#pragma once

#include "IMaintenanceUIObj.h"
#include "IStaticPageObjects.h"
#include "archive/IXDatabase.h"
#include "platform/component/ComObject.h"

namespace dv {

class MaintenanceUIObj : public com::ComObject<IMaintenanceUIObj> {
public:
    // Works on the shared archive.
    MaintenanceUIObj();
    explicit MaintenanceUIObj(com::ComPtr<IXDatabase> archive);

    com::HRESULT openCypherPage() override;
    com::HRESULT openArchivePage() override;
    // The maintenance page's bulk upload; it reports as the upload does, the page nothing.
    com::HRESULT uploadPendingWords() override;
    com::HRESULT openDescriptionPage() override;

private:
    com::ComPtr<IXDatabase> m_archive;
};

// The page objects of the static pages.
class InfoUIObj : public com::ComObject<IInfoUIObj> {};
class UploadUIObj : public com::ComObject<IUploadUIObj> {
public:
    com::HRESULT get_Status(QString* pVal) override;
};
class DescriptionUIObj : public com::ComObject<IDescriptionUIObj> {};

} // namespace dv
