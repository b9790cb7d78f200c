#pragma once

#include "platform/browser/WebBrowser.h"
#include "platform/component/ComObject.h"

#include <QPointer>

class QWebEngineView;

namespace host {

// The document of a view's current page.
class WebDocument final : public com::ComObject<browser::IHTMLDocument2> {
public:
    explicit WebDocument(QWebEngineView* view)
        : m_view(view) {}
    com::HRESULT get_selection(browser::IHTMLSelectionObject** p) override;

private:
    QPointer<QWebEngineView> m_view;
};

// The selection of a view's current page. Reads are synchronous: the engine keeps the
// selected text on the browser's side.
class WebSelection final : public com::ComObject<browser::IHTMLSelectionObject> {
public:
    explicit WebSelection(QWebEngineView* view)
        : m_view(view) {}
    com::HRESULT createRange(com::IDispatch** range) override;
    // Asks the page to clear its selection; nobody waits for the page to answer.
    com::HRESULT empty() override;
    com::HRESULT get_type(QString* p) override;

private:
    QPointer<QWebEngineView> m_view;
};

// The text that was selected when the range was made.
class WebTextRange final : public com::ComObject<browser::IHTMLTxtRange> {
public:
    explicit WebTextRange(QString text)
        : m_text(std::move(text)) {}
    com::HRESULT get_text(QString* p) override;

private:
    QString m_text;
};

} // namespace host
