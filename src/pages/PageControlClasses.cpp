/*
 * Fills a control's window with a hosted browser on its content page and gives that page its
 * external object. PageWindow::create makes the control, sets the external dispatch and fetches
 * the browser interface, in that order, and stops at the first failure. What it obtained is kept
 * until destroy lets it go.
 */
#include "PageControlClasses.h"

#include "platform/module/LibraryObjects.h"

namespace dv {

const com::DispatchTable<IPreferences>& IPreferences::dispatchTable() {
    // The standard stock-property dispatch ids, each a put followed by its get.
    static const auto table = com::DispatchTable<IPreferences>()
                                  .put("BackColor", -501, &IPreferences::put_BackColor)
                                  .get("BackColor", -501, &IPreferences::get_BackColor)
                                  .put("BorderColor", -503, &IPreferences::put_BorderColor)
                                  .get("BorderColor", -503, &IPreferences::get_BorderColor)
                                  .put("BorderStyle", -504, &IPreferences::put_BorderStyle)
                                  .get("BorderStyle", -504, &IPreferences::get_BorderStyle)
                                  .put("FillColor", -510, &IPreferences::put_FillColor)
                                  .get("FillColor", -510, &IPreferences::get_FillColor)
                                  .put("FillStyle", -511, &IPreferences::put_FillStyle)
                                  .get("FillStyle", -511, &IPreferences::get_FillStyle)
                                  .put("Text", -517, &IPreferences::put_Text)
                                  .get("Text", -517, &IPreferences::get_Text)
                                  .put("Caption", -518, &IPreferences::put_Caption)
                                  .get("Caption", -518, &IPreferences::get_Caption)
                                  .put("Appearance", -520, &IPreferences::put_Appearance)
                                  .get("Appearance", -520, &IPreferences::get_Appearance)
                                  .done("IPreferences");
    return table;
}

// The lookup result is dereferenced untested, so page must be a number in the page table.
PageWindow::PageWindow(int page)
    : m_page(*findPage(page)) {}

// The size comes straight from the page's table row: a width of 18430 is 184.3 mm.
com::HRESULT PageWindow::extent(browser::Extent* himetric) const {
    if (!himetric)
        return com::E_POINTER;
    *himetric = {m_page.widthHimetric, m_page.heightHimetric};
    return com::S_OK;
}

com::HRESULT PageWindow::create(browser::IAxWinHostWindow* container,
                                browser::ControlWindowHandle window,
                                com::ComPtr<com::IDispatch> pageObject) {
    if (!container || !pageObject)
        return com::E_POINTER;
    // This loads the content page, not the addressable one: for page 212 the address ends in
    // "/120", not in "/%23212".
    com::HRESULT hr =
        container->CreateControl(contentAddress(library::path(), m_page.contentPage), window);
    if (com::failed(hr))
        return hr;
    if (hr = container->SetExternalDispatch(pageObject.get()); com::failed(hr))
        return hr;
    // The browser can be queried only now, because CreateControl is what puts it into the
    // container.
    com::ComPtr<browser::IWebBrowser2> hosted;
    hr = container->QueryControl(browser::IID_IWebBrowser2, hosted.putVoid());
    if (com::failed(hr))
        return hr;
    // The members change only after every step has succeeded, so a failed first creation leaves
    // pageObject() null.
    m_pageObject = std::move(pageObject);
    m_hosted = std::move(hosted);
    return com::S_OK;
}

// Both pointers end up null, so a second call does nothing and create can fill them again.
void PageWindow::destroy() {
    m_hosted.reset();
    m_pageObject.reset();
}

} // namespace dv
