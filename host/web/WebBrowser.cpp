/*
 * Ties the automation object to a window's view, which supplies the page and loads the addresses.
 */
#include "WebBrowser.h"

#include "HostNavigation.h"

#include <QUrl>
#include <QWebEngineView>

namespace host {

com::ComPtr<WebBrowser> WebBrowser::make(QWebEngineView* view) {
    return com::ComPtr<WebBrowser>::adopt(new WebBrowser(view));
}

QWebEnginePage* WebBrowser::page() const {
    return m_view ? m_view->page() : nullptr;
}

com::HRESULT WebBrowser::navigate(const QString& address) {
    if (address.isEmpty())
        return com::E_INVALIDARG;
    if (!m_view)
        return com::E_FAIL;
    QUrl url(address);
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return com::E_INVALIDARG;
    // Must come before load(), because the announcement applies to the next load.
    if (auto* p = dynamic_cast<HostNavigation*>(m_view->page()))
        p->expectHostNavigation(url);
    m_view->load(url);
    return com::S_OK;
}

} // namespace host
