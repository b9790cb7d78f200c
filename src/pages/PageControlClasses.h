#pragma once

#include "ExportUIObj.h"
#include "IPageControls.h"
#include "ImportUIObj.h"
#include "MaintenanceUIObj.h"
#include "PreferencesUIObj.h"
#include "ViewSimilarUIObj.h"
#include "navigation/Navigation.h"
#include "platform/browser/Automation.h"
#include "platform/browser/ControlHosting.h"

namespace dv {

// Makes the control's window show its page: a hosted browser on the content page, with
// a new page object as its window.external. Each step's failure fails the creation.
class PageWindow {
public:
    // The HIMETRIC extent and content page of the addressable page `page`.
    explicit PageWindow(int page);

    com::HRESULT extent(browser::Extent* himetric) const;
    com::HRESULT create(browser::IAxWinHostWindow* container, browser::ControlWindowHandle window,
                        com::ComPtr<com::IDispatch> pageObject);
    // Releases the page object and the hosted browser.
    void destroy();

    com::IDispatch* pageObject() const { return m_pageObject.get(); }

private:
    PageInfo m_page;
    com::ComPtr<com::IDispatch> m_pageObject;
    // Held while the window shows its content page.
    com::ComPtr<browser::IWebBrowser2> m_hosted;
};

// A page control of the object map: its dual interface Dual, and the page object it gives
// each window it fills.
template <class Dual, class PageObject, int Page>
class PageControl : public com::ComObject<Dual, browser::IControlWindow> {
public:
    com::HRESULT GetExtent(browser::Extent* himetric) override { return m_window.extent(himetric); }
    com::HRESULT OnCreate(browser::IAxWinHostWindow* container, browser::ControlWindowHandle window,
                          const browser::Extent&) override {
        // A new page object every time: a page keeps nothing between openings.
        return m_window.create(container, window,
                               com::ComPtr<com::IDispatch>::adopt(new PageObject()));
    }
    com::HRESULT OnDestroy() override {
        m_window.destroy();
        return com::S_OK;
    }

    const PageWindow& window() const { return m_window; }

private:
    PageWindow m_window{Page};
};

// Each page's control, named after the page it shows (the type library keeps the
// interface names, IImport for the cypher page and so on).
using AboutPageControl = PageControl<IInfoCrtl, InfoUIObj, kAboutPage>;
using MaintenancePageControl = PageControl<IMaintenance, MaintenanceUIObj, kMaintenancePage>;
using CypherPageControl = PageControl<IImport, ImportUIObj, kCypherPage>;
using ArchivePageControl = PageControl<IExport, ExportUIObj, kArchivePage>;
using UploadStatusPageControl = PageControl<IUpload, UploadUIObj, kUploadPage>;
using DescriptionPageControl = PageControl<IDescription, DescriptionUIObj, kDescriptionPage>;
using IdenticalValuesPageControl =
    PageControl<IViewSimilar, ViewSimilarUIObj, kIdenticalValuesPage>;

// The preferences page's control, with its stock properties.
class PreferencesPageControl
    : public PageControl<IPreferences, PreferencesUIObj, kPreferencesPage> {
public:
    com::HRESULT put_BackColor(std::int32_t clr) override { return store(m_backColor, clr); }
    com::HRESULT get_BackColor(std::int32_t* pclr) override { return load(m_backColor, pclr); }
    com::HRESULT put_BorderColor(std::int32_t clr) override { return store(m_borderColor, clr); }
    com::HRESULT get_BorderColor(std::int32_t* pclr) override { return load(m_borderColor, pclr); }
    com::HRESULT put_BorderStyle(std::int32_t s) override { return store(m_borderStyle, s); }
    com::HRESULT get_BorderStyle(std::int32_t* p) override { return load(m_borderStyle, p); }
    com::HRESULT put_FillColor(std::int32_t clr) override { return store(m_fillColor, clr); }
    com::HRESULT get_FillColor(std::int32_t* pclr) override { return load(m_fillColor, pclr); }
    com::HRESULT put_FillStyle(std::int32_t s) override { return store(m_fillStyle, s); }
    com::HRESULT get_FillStyle(std::int32_t* p) override { return load(m_fillStyle, p); }
    com::HRESULT put_Text(const QString& t) override { return store(m_text, t); }
    com::HRESULT get_Text(QString* p) override { return load(m_text, p); }
    com::HRESULT put_Caption(const QString& c) override { return store(m_caption, c); }
    com::HRESULT get_Caption(QString* p) override { return load(m_caption, p); }
    com::HRESULT put_Appearance(std::int32_t a) override {
        return store(m_appearance, std::int32_t(std::int16_t(a)));
    }
    com::HRESULT get_Appearance(std::int32_t* p) override { return load(m_appearance, p); }

private:
    template <class T> static com::HRESULT store(T& slot, const T& value) {
        slot = value;
        return com::S_OK;
    }
    template <class T> static com::HRESULT load(const T& slot, T* out) {
        if (!out)
            return com::E_POINTER;
        *out = slot;
        return com::S_OK;
    }

    std::int32_t m_backColor = 0;
    std::int32_t m_borderColor = 0;
    std::int32_t m_borderStyle = 0;
    std::int32_t m_fillColor = 0;
    std::int32_t m_fillStyle = 0;
    QString m_text;
    QString m_caption;
    std::int32_t m_appearance = 0;
};

} // namespace dv
