/*
 * Backs the preferences page: it shows the upload server and page, edits them through dialogs and
 * switches the upload mode. The constructor reads both addresses into members, which the getters
 * serve and the edit methods replace only after OK. A server edit goes through flows::changeServer
 * together with the archive, a page edit straight into the store. The upload mode has no copy
 * here; it is read afresh on each get.
 */
#include "PreferencesUIObj.h"

#include "PageDialogs.h"
#include "flows/Flows.h"
#include "platform/module/LibraryObjects.h"
#include "platform/ui/UiServices.h"
#include "prefs/UploadMode.h"

namespace dv {

const com::DispatchTable<IPreferencesUIObj>& IPreferencesUIObj::dispatchTable() {
    static const auto table = com::DispatchTable<IPreferencesUIObj>()
                                  .get("ServerName", 1, &IPreferencesUIObj::get_ServerName)
                                  .put("ServerName", 1, &IPreferencesUIObj::put_ServerName)
                                  .get("Page", 2, &IPreferencesUIObj::get_Page)
                                  .put("Page", 2, &IPreferencesUIObj::put_Page)
                                  .method("ChangeServer", 3, &IPreferencesUIObj::editServerAndPage)
                                  .method("ChangePage", 4, &IPreferencesUIObj::editPage)
                                  .method("Cleanup", 5, &IPreferencesUIObj::leavePage)
                                  .get("Upload", 6, &IPreferencesUIObj::get_Upload)
                                  .put("Upload", 6, &IPreferencesUIObj::put_Upload)
                                  .done("IPreferencesUIObj");
    return table;
}

PreferencesUIObj::PreferencesUIObj()
    : PreferencesUIObj(library::create<IXDatabase>(CLSID_XDatabase).valueOr(nullptr)) {}

PreferencesUIObj::PreferencesUIObj(com::ComPtr<IXDatabase> archive)
    : m_archive(std::move(archive))
    , m_store(productPreferences()) {
    // These reads stay in the body because m_server and m_page are declared before m_store: in the
    // initializer list they would use a store not yet constructed.
    m_server = m_store.ReadString(kPreferencesSection, kServerValue, defaultServer());
    m_page = m_store.ReadString(kPreferencesSection, kPageValue, kDefaultPage);
}

com::HRESULT PreferencesUIObj::get_ServerName(QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = m_server;
    return com::S_OK;
}

// Accepts the value and drops it, so an assignment succeeds but the name stays; editServerAndPage
// is what changes it.
com::HRESULT PreferencesUIObj::put_ServerName(const QString&) {
    return com::S_OK;
}

com::HRESULT PreferencesUIObj::get_Page(QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = m_page;
    return com::S_OK;
}

com::HRESULT PreferencesUIObj::put_Page(const QString&) {
    return com::S_OK;
}

com::HRESULT PreferencesUIObj::editServerAndPage() {
    EditModel dialog(QStringLiteral("Server"), m_server, QStringLiteral("Page"), m_page);
    // Anything but OK leaves the members and the stored settings as they were.
    if (ui::services().runModal(dialog, 0) != ui::kIdOk)
        return com::S_OK;
    // The model's accept cuts each value to 259 characters, and the members take over that
    // shortened text.
    m_server = dialog.firstValue();
    m_page = dialog.secondValue();
    // Every OK, changed or not, on purpose: the next bulk upload sends every word to this
    // server.
    flows::changeServer(m_archive.get(), m_server, m_page);
    return com::S_OK;
}

com::HRESULT PreferencesUIObj::editPage() {
    // Only the first pair is used; the second has an empty label and its value is not read back.
    EditModel dialog(QStringLiteral("Page"), m_page, QString(), QString());
    if (ui::services().runModal(dialog, 0) != ui::kIdOk)
        return com::S_OK;
    m_page = dialog.firstValue();
    // The page keeps the new address even when it cannot be stored.
    (void)m_store.WriteString(kPreferencesSection, kPageValue, m_page);
    return com::S_OK;
}

// Nothing is left to save here, since each edit takes effect as soon as its dialog closes with OK.
com::HRESULT PreferencesUIObj::leavePage() {
    return com::S_OK;
}

// Gives "True" or an empty string, not "False", because a script would take any non-empty string
// as true.
com::HRESULT PreferencesUIObj::get_Upload(QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = uploadImmediately() ? QStringLiteral("True") : QString();
    return com::S_OK;
}

// The match is exact: "True" turns the mode on, while "true", "1" or an empty string turns it off.
com::HRESULT PreferencesUIObj::put_Upload(const QString& newVal) {
    // The toolbar owns the mode: it stores it and uploads when it handles the message.
    const bool on = newVal == QLatin1String("True");
    ui::services().postToToolbar({ui::kUploadModeMessage, on ? 1u : 0u, 0});
    return com::S_OK;
}

} // namespace dv
