#pragma once

#include "IBrowser.h"
#include "PageAddress.h"
#include "platform/browser/WebBrowser.h"
#include "platform/component/Guid.h"
#include "platform/component/HResult.h"

#include <QString>
#include <optional>
#include <span>

namespace dv {

// Addressable pages.
inline constexpr int kAboutPage = 212;
inline constexpr int kMaintenancePage = 213;
inline constexpr int kCypherPage = 214;
inline constexpr int kArchivePage = 215;
inline constexpr int kUploadPage = 216;
inline constexpr int kDescriptionPage = 217;
inline constexpr int kIdenticalValuesPage = 220;
inline constexpr int kPreferencesPage = 231;

// One addressable page and the control that shows its content page.
struct PageInfo {
    int page;
    const char* title;
    // The OBJECT's id, which is the control's class name.
    const char* control;
    com::Guid clsid;
    // The control's initial extent in HIMETRIC (0.01 mm).
    int widthHimetric;
    int heightHimetric;
    int contentPage;
};

std::span<const PageInfo> pageTable();
std::optional<PageInfo> findPage(int page);
std::optional<PageInfo> findPageOfControl(const com::Guid& clsid);

// The host browser the carrier holds; null when it holds none.
com::ComPtr<browser::IWebBrowser2> heldBrowser(IBrowser& carrier);

// Navigates browser to the page of the library at libraryPath: the address only, with
// flags, target frame, post data and headers empty. Its result is not examined.
void navigateToPage(browser::IWebBrowser2& browser, const QString& libraryPath, int page);

// Navigates the host browser held by the shared Browser object to the page. Success
// and nothing opened without a browser; E_FAIL when the Browser cannot be made.
com::HRESULT OpenPage(int page);

} // namespace dv
