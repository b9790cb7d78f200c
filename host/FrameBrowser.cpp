/*
 * Steers one named frame of a page by running a small script in that page. The object does not
 * keep the page alive: its guarded pointer turns null when the page is destroyed, and navigate()
 * then fails.
 */
#include "FrameBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace host {

com::ComPtr<FrameBrowser> FrameBrowser::make(QWebEnginePage* page, const QString& frame) {
    return com::ComPtr<FrameBrowser>::adopt(new FrameBrowser(page, frame));
}

FrameBrowser::FrameBrowser(QWebEnginePage* page, const QString& frame)
    : m_page(page)
    , m_frame(frame) {}

QWebEnginePage* FrameBrowser::page() const {
    return m_page;
}

com::HRESULT FrameBrowser::navigate(const QString& address) {
    const QUrl url(address);
    // An address without a scheme, such as page.htm, is refused, not resolved against the page.
    if (!url.isValid() || url.scheme().isEmpty())
        return com::E_INVALIDARG;
    if (!m_page)
        return com::E_FAIL;
    // Frame name and address travel as JSON strings, never as script text.
    const QString args =
        QString::fromUtf8(QJsonDocument(QJsonArray{m_frame, url.toString(QUrl::FullyEncoded)})
                              .toJson(QJsonDocument::Compact));
    // The script runs asynchronously, so S_OK means it was handed to the page, not that the frame
    // has loaded. If no frame has the name, nothing changes.
    m_page->runJavaScript(QStringLiteral("(function (a) {"
                                         "  for (const f of document.getElementsByName(a[0]))"
                                         "    if (f.tagName === 'IFRAME') f.src = a[1];"
                                         "})(%1)")
                              .arg(args),
                          QWebEngineScript::MainWorld);
    return com::S_OK;
}

} // namespace host
