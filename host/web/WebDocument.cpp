/*
 * Hands out a page's selection as a chain of objects: the document makes a selection, and the
 * selection makes a range. Document and selection hold the page through a guarded pointer and
 * answer E_FAIL once it is gone. The range holds only text, so it goes on answering without the
 * page.
 */
#include "WebDocument.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

namespace host {

com::HRESULT WebDocument::get_selection(browser::IHTMLSelectionObject** p) {
    if (!p)
        return com::E_POINTER;
    *p = nullptr;
    if (!m_page)
        return com::E_FAIL;
    *p = new WebSelection(m_page);
    return com::S_OK;
}

// The selected text is copied here, so a later change of the selection does not alter the range.
// With nothing selected the range is still made, with an empty text.
com::HRESULT WebSelection::createRange(com::IDispatch** range) {
    if (!range)
        return com::E_POINTER;
    *range = nullptr;
    if (!m_page)
        return com::E_FAIL;
    *range = new WebTextRange(m_page->selectedText());
    return com::S_OK;
}

com::HRESULT WebSelection::empty() {
    if (!m_page)
        return com::E_FAIL;
    // In the application's own script world, so a page cannot redefine what it calls; a
    // selection inside a text field is collapsed too.
    static const QString script = QStringLiteral("(function () {"
                                                 "  window.getSelection().removeAllRanges();"
                                                 "  const e = document.activeElement;"
                                                 "  try { if (e && typeof e.selectionStart === "
                                                 "'number') e.selectionEnd = e.selectionStart; }"
                                                 "  catch (err) {}"
                                                 "})();");
    // Returns before the script has run: S_OK means only that the request was sent.
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
    return com::S_OK;
}

com::HRESULT WebSelection::get_type(QString* p) {
    if (!p)
        return com::E_POINTER;
    if (!m_page)
        return com::E_FAIL;
    *p = m_page->hasSelection() ? QStringLiteral("Text") : QStringLiteral("None");
    return com::S_OK;
}

com::HRESULT WebTextRange::get_text(QString* p) {
    if (!p)
        return com::E_POINTER;
    *p = m_text;
    return com::S_OK;
}

} // namespace host
