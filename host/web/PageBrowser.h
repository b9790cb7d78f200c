#pragma once

#include "platform/browser/Automation.h"
#include "platform/component/ComObject.h"

class QWebEnginePage;

namespace host {

// The automation object over one page of the engine, shared by a window's view and a page
// control's frame: they differ only in where the page comes from and how an address is
// loaded. The page is asked for at every call; once it is gone every call fails and does
// nothing.
class PageBrowser : public com::ComObject<browser::IWebBrowser2> {
public:
    // The page's document: its selection is the page's (see WebDocument).
    com::HRESULT get_Document(com::IDispatch** ppDisp) final;
    // Hands the address on to navigate(); only URL counts.
    com::HRESULT Navigate2(const com::Variant* URL, const com::Variant* Flags,
                           const com::Variant* TargetFrameName, const com::Variant* PostData,
                           const com::Variant* Headers) final;

protected:
    PageBrowser() = default;
    // The page that calls act on; null once it is gone.
    virtual QWebEnginePage* page() const = 0;
    // Checks and loads an address: E_INVALIDARG for one that cannot be loaded, E_FAIL once
    // the page is gone.
    virtual com::HRESULT navigate(const QString& address) = 0;
};

} // namespace host
