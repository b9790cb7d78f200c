#pragma once

#include "INumyxBar.h"
#include "ReflectionWindow.h"
#include "platform/browser/Band.h"
#include "platform/browser/Site.h"
#include "platform/component/ComObject.h"

namespace dv {

// What GetBandInfo answers.
inline constexpr int kBandWidth = 250;
inline constexpr int kBandHeight = 22;

// The toolbar band the browser hosts: the seam between the browser's band protocol and
// the toolbar window, which it creates through its hidden reflection window once sited.
class NumyxBar : public com::ComObject<browser::IDeskBand, browser::IObjectWithSite,
                                       browser::IInputObject, INumyxBar> {
public:
    NumyxBar();
    ~NumyxBar() override;

    // IOleWindow
    com::HRESULT GetWindow(window::WindowHandle* phwnd) override;
    com::HRESULT ContextSensitiveHelp(bool fEnterMode) override;
    // IDockingWindow
    com::HRESULT ShowDW(bool fShow) override;
    com::HRESULT CloseDW(std::uint32_t dwReserved) override;
    com::HRESULT ResizeBorderDW(const browser::Rect* prcBorder, com::IUnknown* punkToolbarSite,
                                bool fReserved) override;
    // IDeskBand
    com::HRESULT GetBandInfo(std::uint32_t dwBandID, std::uint32_t dwViewMode,
                             browser::DESKBANDINFO* pdbi) override;
    // IObjectWithSite
    com::HRESULT SetSite(com::IUnknown* pUnkSite) override;
    com::HRESULT GetSite(const com::Guid& riid, void** ppvSite) override;
    // IInputObject
    com::HRESULT UIActivateIO(bool fActivate, const browser::KeyMessage* pMsg) override;
    com::HRESULT HasFocusIO() override;
    com::HRESULT TranslateAcceleratorIO(const browser::KeyMessage* pMsg) override;

    // The controls report a focus change to the site.
    void FocusChange(bool focused);

    ToolbarWindow& toolbar() { return m_reflection.toolbar(); }
    QWidget* reflectionWindow() const { return m_reflection.window(); }
    bool shown() const { return m_shown; }
    window::WindowHandle parentWindow() const { return m_parent; }

private:
    bool m_shown = false;
    window::WindowHandle m_parent = 0;
    ReflectionWindow m_reflection;
    com::ComPtr<browser::IInputObjectSite> m_site;
};

} // namespace dv
