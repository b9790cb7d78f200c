#pragma once

#include "platform/browser/Automation.h"
#include "platform/component/ComObject.h"

#include <QPointer>
#include <QString>

class QWebEnginePage;

namespace host {

// The automation object of a page control's hosted browser: the control's frame in its
// page. Navigate2 loads an address in that frame; once the page is gone every call fails.
class FrameBrowser final : public com::ComObject<browser::IWebBrowser2> {
public:
    // The frame named `frame` in page.
    static com::ComPtr<FrameBrowser> make(QWebEnginePage* page, const QString& frame);

    // The frame's document: its selection is the page's (see WebDocument).
    com::HRESULT get_Document(com::IDispatch** ppDisp) override;
    com::HRESULT Navigate2(const com::Variant* URL, const com::Variant* Flags,
                           const com::Variant* TargetFrameName, const com::Variant* PostData,
                           const com::Variant* Headers) override;

private:
    friend class com::ComObject<browser::IWebBrowser2>;
    FrameBrowser(QWebEnginePage* page, const QString& frame);

    QPointer<QWebEnginePage> m_page;
    QString m_frame;
};

} // namespace host
