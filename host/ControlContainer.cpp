/*
 * Holds what one page control asks of its host: a content address accepted once, a page object for
 * the frame, and a browser object that is handed out only after the address is in place. clear()
 * drops both objects but keeps the address.
 */
#include "ControlContainer.h"

#include "core/LibraryCache.h"
#include "core/ResAddress.h"

#include <QUrl>

namespace host {

com::ComPtr<ControlContainer> ControlContainer::make(browser::ControlWindowHandle window,
                                                     com::ComPtr<com::IDispatch> browser) {
    return com::ComPtr<ControlContainer>::adopt(new ControlContainer(window, std::move(browser)));
}

// Succeeds once per container, as a recorded address refuses further calls. m_address is set last,
// so a refused call changes nothing.
com::HRESULT ControlContainer::CreateControl(const QString& address,
                                             browser::ControlWindowHandle window) {
    if (window == 0 || window != m_window || !m_address.isEmpty())
        return com::E_FAIL;
    // Only a page of a library this process has loaded: a control never frames the web.
    const auto res = parseResAddress(QUrl(address));
    if (!res || !LibraryCache::instance().find(res->library))
        return com::E_FAIL;
    m_address = address;
    return com::S_OK;
}

com::HRESULT ControlContainer::SetExternalDispatch(com::IDispatch* external) {
    m_external = com::ComPtr<com::IDispatch>(external);
    return com::S_OK;
}

com::HRESULT ControlContainer::QueryControl(const com::Guid& riid, void** ppv) {
    if (!ppv)
        return com::E_POINTER;
    *ppv = nullptr;
    // Also the answer after clear(), when the address is still set but the browser is gone.
    if (m_address.isEmpty() || !m_browser)
        return com::E_NOINTERFACE;
    return m_browser->QueryInterface(riid, ppv);
}

void ControlContainer::clear() {
    m_external.reset();
    m_browser.reset();
}

} // namespace host
