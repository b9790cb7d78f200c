#pragma once

#include "IBrowser.h"
#include "PageAddress.h"
#include "Pages.h"
#include "platform/browser/Automation.h"
#include "platform/component/HResult.h"

#include <QString>

namespace dv {

// The host browser the carrier holds; null when it holds none.
com::ComPtr<browser::IWebBrowser2> heldBrowser(IBrowser& carrier);

// Navigates browser to the page of the library at libraryPath: the address only, with
// flags, target frame, post data and headers empty. Its result is not examined.
void navigateToPage(browser::IWebBrowser2& browser, const QString& libraryPath, int page);

// Navigates the host browser held by the shared Browser object to the page of this
// library. With follow, the carrier first takes that browser: it is shared by every
// window and follows the one whose band is used. Success and nothing opened without a
// browser; E_FAIL when the Browser cannot be made.
com::HRESULT openPage(int page, browser::IWebBrowser2* follow);

// openPage with the browser the carrier holds.
inline com::HRESULT OpenPage(int page) {
    return openPage(page, nullptr);
}

} // namespace dv
