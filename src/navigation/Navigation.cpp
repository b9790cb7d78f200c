/*
 * Turns a page number into a res: address and sends the browser held by the carrier there.
 */
#include "Navigation.h"

#include "platform/component/Variant.h"
#include "platform/module/LibraryObjects.h"

namespace dv {

com::ComPtr<browser::IWebBrowser2> heldBrowser(IBrowser& carrier) {
    com::ComPtr<com::IDispatch> held;
    if (com::failed(carrier.get_Browser(held.put())) || !held)
        return {};
    // The carrier stores a plain IDispatch, so the navigation interface is asked for here; when
    // the object lacks it the result is null and openPage navigates nowhere.
    return held.as<browser::IWebBrowser2>();
}

void navigateToPage(browser::IWebBrowser2& browser, const QString& libraryPath, int page) {
    const com::Variant address(pageAddress(libraryPath, page));
    const com::Variant empty;
    browser.Navigate2(&address, &empty, &empty, &empty, &empty);
}

com::HRESULT openPage(int page, browser::IWebBrowser2* follow) {
    const com::ComPtr<IBrowser> carrier = library::create<IBrowser>(CLSID_Browser).valueOr(nullptr);
    if (!carrier)
        return com::E_FAIL;
    // Put before the read below, so this very call already navigates the browser in follow.
    if (follow)
        carrier->put_Browser(follow);
    if (const auto browser = heldBrowser(*carrier))
        navigateToPage(*browser, library::path(), page);
    return com::S_OK;
}

} // namespace dv
