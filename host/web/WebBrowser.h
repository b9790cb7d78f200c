#pragma once

#include "PageBrowser.h"

#include <QPointer>

class QWebEngineView;

namespace host {

// A browser window's automation object over its view. The view is guarded: once it is
// gone (a band or the library's carrier may still hold this object), every call fails
// and does nothing.
class WebBrowser final : public PageBrowser {
public:
    static com::ComPtr<WebBrowser> make(QWebEngineView* view);

private:
    explicit WebBrowser(QWebEngineView* view)
        : m_view(view) {}
    QWebEnginePage* page() const override;
    // A bare host gets a scheme; the system's own addresses (res:, http:) keep their form.
    com::HRESULT navigate(const QString& address) override;

    QPointer<QWebEngineView> m_view;
};

} // namespace host
