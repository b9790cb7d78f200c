/*
 * Holds the table of addressable pages and opens them in the host browser. OpenPage obtains the
 * carrier, takes the browser out of it with heldBrowser and lets navigateToPage build the address
 * and go there. The two finders scan the same table, one by page number and one by class id, and
 * return copies.
 */
#include "PageHosting.h"

#include "Library.h"
#include "platform/component/Variant.h"

#include <array>

namespace dv {

namespace {

using com::Guid;

// Values follow PageInfo's member order, ending in width, height and content page. Keep the array
// size equal to the number of rows: a spare entry would be zeroed, and findPage(0) would find it.
// Numbers and class ids must be unique, since the first match wins.
constexpr std::array<PageInfo, 8> kPages{{
    {kAboutPage, "About", "InfoCrtl", Guid::literal("{47F598EA-2655-4450-8DF4-8E7894C52C75}"),
     18430, 18430, 120},
    {kMaintenancePage, "ATL 3.0 test page for object Maintenance", "Maintenance",
     Guid::literal("{5617B707-AB0A-4545-AB24-89C9E96E9C5C}"), 11430, 8080, 112},
    {kCypherPage, "Cypher Maintenance", "Import",
     Guid::literal("{FEB5B824-3CDF-46BC-9837-28253B2014CA}"), 18430, 12080, 126},
    {kArchivePage, "Dictionary Words", "Export",
     Guid::literal("{AA92C8E9-DC4D-4E5E-B51E-6C53C3F24298}"), 18430, 12080, 131},
    {kUploadPage, "ATL 3.0 test page for object Upload", "Upload",
     Guid::literal("{0DFD7192-D5D0-4F3E-81F6-01909EED00C2}"), 11430, 8080, 135},
    {kDescriptionPage, "Toolbar Format Descriptions", "Description",
     Guid::literal("{24C94662-66BC-43DC-B892-817096D1B764}"), 18430, 18430, 139},
    {kIdenticalValuesPage, "Identical Values", "ViewSimilar",
     Guid::literal("{69F41BC9-29A4-4344-AA42-BD8F1DE77193}"), 16430, 8080, 144},
    {kPreferencesPage, "Preferences", "Preferences",
     Guid::literal("{9F78D0A2-2971-4285-A572-F3F9EDDB1D13}"), 14430, 14080, 109},
}};

} // namespace

// The span points at static data, so it stays valid for as long as the library is loaded.
std::span<const PageInfo> pageTable() {
    return kPages;
}

std::optional<PageInfo> findPage(int page) {
    for (const PageInfo& p : kPages)
        if (p.page == page)
            return p;
    return std::nullopt;
}

std::optional<PageInfo> findPageOfControl(const com::Guid& clsid) {
    for (const PageInfo& p : kPages)
        if (p.clsid == clsid)
            return p;
    return std::nullopt;
}

QString contentAddress(const QString& libraryPath, int contentPage) {
    return QStringLiteral("res://") + libraryPath + QLatin1Char('/') + QString::number(contentPage);
}

com::ComPtr<browser::IWebBrowser2> heldBrowser(IBrowser& carrier) {
    com::ComPtr<com::IDispatch> held;
    // A failed call and a successful one that yields null both count as holding no browser.
    if (com::failed(carrier.get_Browser(held.put())) || !held)
        return {};
    return held.as<browser::IWebBrowser2>();
}

void navigateToPage(browser::IWebBrowser2& browser, const QString& libraryPath, int page) {
    // The variants are passed by pointer and must live through the call; one empty variant serves
    // all four optional arguments.
    const com::Variant address(pageAddress(libraryPath, page));
    const com::Variant empty;
    browser.Navigate2(&address, &empty, &empty, &empty, &empty);
}

// The number is not checked against the table before it goes into the address.
com::HRESULT OpenPage(int page) {
    const com::ComPtr<IBrowser> carrier = library::create<IBrowser>(CLSID_Browser);
    if (!carrier)
        return com::E_FAIL;
    if (const auto browser = heldBrowser(*carrier))
        navigateToPage(*browser, library::path(), page);
    return com::S_OK;
}

} // namespace dv
