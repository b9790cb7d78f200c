#pragma once

#include "web/PageBrowser.h"

#include <QPointer>
#include <QString>

namespace host {

// The automation object of a page control's hosted browser: the control's frame in its
// page. Navigate2 loads an address in that frame; once the page is gone every call fails.
class FrameBrowser final : public PageBrowser {
public:
    // The frame named `frame` in page.
    static com::ComPtr<FrameBrowser> make(QWebEnginePage* page, const QString& frame);

private:
    FrameBrowser(QWebEnginePage* page, const QString& frame);
    QWebEnginePage* page() const override;
    // Only a whole address with a scheme: the frame has no address field to complete it.
    com::HRESULT navigate(const QString& address) override;

    QPointer<QWebEnginePage> m_page;
    QString m_frame;
};

} // namespace host
