#pragma once

#include "IPreferencesUIObj.h"
#include "archive/IXDatabase.h"
#include "platform/component/ComObject.h"
#include "prefs/PreferenceStore.h"

namespace dv {

class PreferencesUIObj : public com::ComObject<IPreferencesUIObj> {
public:
    // Works on the shared archive; reads the server and page from the settings.
    PreferencesUIObj();
    // Works on archive (null: the sent flags are left alone).
    explicit PreferencesUIObj(com::ComPtr<IXDatabase> archive);

    com::HRESULT get_ServerName(QString* pVal) override;
    com::HRESULT put_ServerName(const QString& newVal) override;
    com::HRESULT get_Page(QString* pVal) override;
    com::HRESULT put_Page(const QString& newVal) override;
    com::HRESULT editServerAndPage() override;
    com::HRESULT editPage() override;
    com::HRESULT leavePage() override;
    com::HRESULT get_Upload(QString* pVal) override;
    com::HRESULT put_Upload(const QString& newVal) override;

private:
    QString m_server;
    QString m_page;
    com::ComPtr<IXDatabase> m_archive;
    PreferenceStore m_store;
};

} // namespace dv
