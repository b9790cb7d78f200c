#pragma once

#include "platform/browser/Automation.h"
#include "platform/component/ComObject.h"

#include <QPointer>

class QWebEngineView;

namespace host {

// A browser window's automation object over its view. The view is guarded: once it is
// gone (a band or the library's carrier may still hold this object), every call fails
// and does nothing.
class WebBrowser final : public com::ComObject<browser::IWebBrowser2> {
public:
    static com::ComPtr<WebBrowser> make(QWebEngineView* view);

    com::HRESULT get_Document(com::IDispatch** ppDisp) override;
    com::HRESULT Navigate2(const com::Variant* URL, const com::Variant* Flags,
                           const com::Variant* TargetFrameName, const com::Variant* PostData,
                           const com::Variant* Headers) override;

private:
    friend class com::ComObject<browser::IWebBrowser2>;
    explicit WebBrowser(QWebEngineView* view)
        : m_view(view) {}

    QPointer<QWebEngineView> m_view;
};

} // namespace host
