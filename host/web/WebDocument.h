#pragma once

#include "platform/browser/Automation.h"
#include "platform/component/ComObject.h"

#include <QPointer>

class QWebEnginePage;

namespace host {

// The document of a page. A page control's frame shares its page's selection: the engine
// keeps one per page, in whichever frame the user selected.
class WebDocument final : public com::ComObject<browser::IHTMLDocument2> {
public:
    explicit WebDocument(QWebEnginePage* page)
        : m_page(page) {}
    com::HRESULT get_selection(browser::IHTMLSelectionObject** p) override;

private:
    QPointer<QWebEnginePage> m_page;
};

// The selection of a page. Reads are synchronous: the engine keeps the selected text on
// the browser's side.
class WebSelection final : public com::ComObject<browser::IHTMLSelectionObject> {
public:
    explicit WebSelection(QWebEnginePage* page)
        : m_page(page) {}
    com::HRESULT createRange(com::IDispatch** range) override;
    // Asks the page to clear its selection; nobody waits for the page to answer.
    com::HRESULT empty() override;
    com::HRESULT get_type(QString* p) override;

private:
    QPointer<QWebEnginePage> m_page;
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
