#pragma once

#include "platform/browser/Automation.h"
#include "platform/browser/Band.h"
#include "platform/browser/Site.h"
#include "platform/component/ComObject.h"

#include <functional>

namespace host {

// The browser's side of one band in one window: its window is the band area, focus
// reports go to the window, and its service provider hands out the window's browser.
class BandSite final
    : public com::ComObject<browser::IOleWindow, browser::IInputObjectSite,
                            browser::IOleCommandTarget, browser::IServiceProvider> {
public:
    // Called with the band's focus report: true when it took the focus, false when it
    // gives it up.
    using FocusReport = std::function<void(bool)>;

    static com::ComPtr<BandSite> make(window::WindowHandle window,
                                      com::ComPtr<browser::IWebBrowser2> browser,
                                      FocusReport focusReport);

    // Cuts the site off from its window: a band that keeps it after closing reaches no
    // browser and moves no focus.
    void disconnect();

    com::HRESULT GetWindow(window::WindowHandle* phwnd) override;
    com::HRESULT ContextSensitiveHelp(bool) override { return com::S_OK; }
    com::HRESULT OnFocusChangeIS(com::IUnknown* punkObj, bool fSetFocus) override;
    com::HRESULT QueryService(const com::Guid& guidService, const com::Guid& riid,
                              void** ppv) override;

private:
    BandSite(window::WindowHandle window, com::ComPtr<browser::IWebBrowser2> browser,
             FocusReport focusReport);
    window::WindowHandle m_window;
    com::ComPtr<browser::IWebBrowser2> m_browser;
    FocusReport m_focusReport;
};

} // namespace host
