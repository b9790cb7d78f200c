#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IPreferencesUIObj =
    com::Guid::literal("{680C05C1-73E1-4600-B735-A5CEA1003FF6}");
inline constexpr com::Guid CLSID_PreferencesUIObj =
    com::Guid::literal("{33D7D4B7-1E61-4E5D-8870-AF37D0332DA6}");

// The preferences page's object: the upload server, page and mode. Scripts reach it by
// the names in the dispatch table: the properties "ServerName", "Page" and "Upload", the
// methods "ChangeServer", "ChangePage" and "Cleanup".
class IPreferencesUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IPreferencesUIObj;

    virtual com::HRESULT get_ServerName(QString* pVal) = 0;
    // Accepted and ignored on purpose: pages may set it and expect no error, but only the
    // server dialog changes the server (and marks the words to be sent again).
    virtual com::HRESULT put_ServerName(const QString& newVal) = 0;
    virtual com::HRESULT get_Page(QString* pVal) = 0;
    virtual com::HRESULT put_Page(const QString& newVal) = 0;
    // The server dialog (server and page); its OK marks every word to be sent again.
    virtual com::HRESULT editServerAndPage() = 0;
    // The page dialog; stores the page.
    virtual com::HRESULT editPage() = 0;
    // The page unloads; nothing to release.
    virtual com::HRESULT leavePage() = 0;
    // "True" while uploads go out immediately, otherwise a null string.
    virtual com::HRESULT get_Upload(QString* pVal) = 0;
    // Asks the toolbar to switch: on exactly for "True".
    virtual com::HRESULT put_Upload(const QString& newVal) = 0;

    static const com::DispatchTable<IPreferencesUIObj>& dispatchTable();
};

} // namespace dv
