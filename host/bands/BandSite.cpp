/*
 * Answers a band's calls out of three members: the window, the browser and the focus callback.
 * disconnect() clears all three, and the methods here test the one they need before using it. A
 * band that still holds the site can therefore go on calling it and gets a refusal or no effect.
 */
#include "BandSite.h"

namespace host {

com::ComPtr<BandSite> BandSite::make(window::WindowHandle window,
                                     com::ComPtr<browser::IWebBrowser2> browser,
                                     FocusReport focusReport) {
    return com::ComPtr<BandSite>::adopt(
        new BandSite(window, std::move(browser), std::move(focusReport)));
}

BandSite::BandSite(window::WindowHandle window, com::ComPtr<browser::IWebBrowser2> browser,
                   FocusReport focusReport)
    : m_window(window)
    , m_browser(std::move(browser))
    , m_focusReport(std::move(focusReport)) {}

void BandSite::disconnect() {
    m_window = 0;
    m_browser.reset();
    m_focusReport = nullptr;
}

com::HRESULT BandSite::GetWindow(window::WindowHandle* phwnd) {
    if (!phwnd)
        return com::E_INVALIDARG;
    *phwnd = m_window;
    // After disconnect() the caller finds 0 in *phwnd together with E_FAIL.
    return m_window ? com::S_OK : com::E_FAIL;
}

com::HRESULT BandSite::OnFocusChangeIS(com::IUnknown*, bool fSetFocus) {
    if (m_focusReport)
        m_focusReport(fSetFocus);
    return com::S_OK;
}

com::HRESULT BandSite::QueryService(const com::Guid& guidService, const com::Guid& riid,
                                    void** ppv) {
    if (!ppv)
        return com::E_POINTER;
    *ppv = nullptr;
    // The browser is the one service offered; riid then picks the interface on it. *ppv is already
    // null here, so a refusal leaves no stale pointer.
    if (guidService != browser::SID_SWebBrowserApp || !m_browser)
        return com::E_NOINTERFACE;
    return m_browser->QueryInterface(riid, ppv);
}

} // namespace host
