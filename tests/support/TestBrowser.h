#pragma once

#include "platform/browser/Automation.h"
#include "platform/component/ComObject.h"

#include <QStringList>

// A browser window for tests: its document has the selection a test chooses, and it
// records where it was sent and how often its selection was emptied.
class TestBrowser : public com::ComObject<browser::IWebBrowser2> {
public:
    // The selection's type ("Text", "None", "Control") and its text.
    QString selectionType = QStringLiteral("None");
    QString selectionText;
    // No document at all, as while a page loads.
    bool noDocument = false;
    QStringList navigations;
    // How many of the navigations' other arguments (flags, target, post data, headers)
    // were not empty.
    int extras = 0;
    int emptied = 0;

    com::HRESULT get_Document(com::IDispatch** ppDisp) override;
    com::HRESULT Navigate2(const com::Variant* URL, const com::Variant* flags,
                           const com::Variant* target, const com::Variant* postData,
                           const com::Variant* headers) override {
        navigations << URL->toString();
        for (const com::Variant* v : {flags, target, postData, headers})
            extras += v && v->isEmpty() ? 0 : 1;
        return com::S_OK;
    }
};

class TestRange : public com::ComObject<browser::IHTMLTxtRange> {
public:
    explicit TestRange(TestBrowser& b)
        : m_browser(&b) {}
    com::HRESULT get_text(QString* p) override {
        *p = m_browser->selectionText;
        return com::S_OK;
    }

private:
    // Keeps the browser alive as long as the object that came from it.
    com::ComPtr<TestBrowser> m_browser;
};

class TestSelection : public com::ComObject<browser::IHTMLSelectionObject> {
public:
    explicit TestSelection(TestBrowser& b)
        : m_browser(&b) {}
    com::HRESULT createRange(com::IDispatch** range) override {
        *range = new TestRange(*m_browser);
        return com::S_OK;
    }
    com::HRESULT empty() override {
        ++m_browser->emptied;
        m_browser->selectionType = QStringLiteral("None");
        m_browser->selectionText.clear();
        return com::S_OK;
    }
    com::HRESULT get_type(QString* p) override {
        *p = m_browser->selectionType;
        return com::S_OK;
    }

private:
    // Keeps the browser alive as long as the object that came from it.
    com::ComPtr<TestBrowser> m_browser;
};

class TestDocument : public com::ComObject<browser::IHTMLDocument2> {
public:
    explicit TestDocument(TestBrowser& b)
        : m_browser(&b) {}
    com::HRESULT get_selection(browser::IHTMLSelectionObject** p) override {
        *p = new TestSelection(*m_browser);
        return com::S_OK;
    }

private:
    // Keeps the browser alive as long as the object that came from it.
    com::ComPtr<TestBrowser> m_browser;
};

inline com::HRESULT TestBrowser::get_Document(com::IDispatch** ppDisp) {
    *ppDisp = noDocument ? nullptr : new TestDocument(*this);
    return com::S_OK;
}
