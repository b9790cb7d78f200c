#include "WebBrowser.h"

#include "HostNavigation.h"
#include "WebDocument.h"

#include <QUrl>
#include <QWebEngineView>

namespace host {

com::ComPtr<WebBrowser> WebBrowser::make(QWebEngineView* view) {
    return com::ComPtr<WebBrowser>::adopt(new WebBrowser(view));
}

com::HRESULT WebBrowser::get_Document(com::IDispatch** ppDisp) {
    if (!ppDisp)
        return com::E_POINTER;
    *ppDisp = nullptr;
    if (!m_view)
        return com::E_FAIL;
    *ppDisp = new WebDocument(m_view->page());
    return com::S_OK;
}

com::HRESULT WebBrowser::Navigate2(const com::Variant* URL, const com::Variant*,
                                   const com::Variant*, const com::Variant*, const com::Variant*) {
    if (!URL)
        return com::E_POINTER;
    const QString address = URL->toString();
    if (address.isEmpty())
        return com::E_INVALIDARG;
    if (!m_view)
        return com::E_FAIL;
    // The system's own addresses (res:, http:) keep their form; a bare host gets a scheme.
    QUrl url(address);
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return com::E_INVALIDARG;
    if (auto* page = dynamic_cast<HostNavigation*>(m_view->page()))
        page->expectHostNavigation(url);
    m_view->load(url);
    return com::S_OK;
}

} // namespace host
