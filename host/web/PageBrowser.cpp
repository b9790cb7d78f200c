/*
 * Answers automation calls for a page by asking page() afresh on each call and passing addresses
 * to navigate(), so a subclass supplies only those two.
 */
#include "PageBrowser.h"

#include "WebDocument.h"

#include <QWebEnginePage>

namespace host {

com::HRESULT PageBrowser::get_Document(com::IDispatch** ppDisp) {
    // The result is cleared before the page is looked up, so E_FAIL leaves null behind.
    if (!ppDisp)
        return com::E_POINTER;
    *ppDisp = nullptr;
    QWebEnginePage* p = page();
    if (!p)
        return com::E_FAIL;
    *ppDisp = new WebDocument(p);
    return com::S_OK;
}

com::HRESULT PageBrowser::Navigate2(const com::Variant* URL, const com::Variant*,
                                    const com::Variant*, const com::Variant*, const com::Variant*) {
    if (!URL)
        return com::E_POINTER;
    return navigate(URL->toString());
}

} // namespace host
