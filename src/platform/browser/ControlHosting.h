#pragma once

#include "platform/component/IDispatch.h"
#include "platform/component/Unknown.h"

#include <QString>
#include <cstdint>

// Hosting a page control: the container a page gives a control, and the control's window
// side that the page calls when it creates the control's window.
namespace browser {

// A window as the window system numbers it (0 = none).
using ControlWindowHandle = std::uint32_t;

// A width and a height, in pixels or in HIMETRIC units (0.01 mm).
struct Extent {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

// HIMETRIC to pixels at 96 dots per inch, rounded.
constexpr std::int32_t himetricToPixels(std::int32_t himetric) {
    return static_cast<std::int32_t>((std::int64_t(himetric) * 96 + 1270) / 2540);
}

inline constexpr com::Guid IID_IAxWinHostWindow =
    com::Guid::literal("{B6EA2050-048A-11D1-82B9-00C04FB9942E}");

// The container of a page control: hosts a browser in the control's window.
class IAxWinHostWindow : public com::IUnknown {
public:
    static constexpr const com::Guid& iid = IID_IAxWinHostWindow;

    // Creates, filling window `window`, a hosted browser that loads `address` (a "res:"
    // address of a loaded library). Fails for any other window or address.
    virtual com::HRESULT CreateControl(const QString& address, ControlWindowHandle window) = 0;
    // The object that the hosted browser's pages reach as window.external (the container
    // holds a reference); null withdraws it.
    virtual com::HRESULT SetExternalDispatch(com::IDispatch* external) = 0;
    // The hosted control's interface riid (IWebBrowser2); E_NOINTERFACE before
    // CreateControl or for an interface it does not have.
    virtual com::HRESULT QueryControl(const com::Guid& riid, void** ppv) = 0;
};

inline constexpr com::Guid IID_IControlWindow =
    com::Guid::literal("{5E1C0D4B-7A43-4F5C-9C39-2B1F63D0A8E1}");

// The window side of a page control, called by the page that hosts it.
class IControlWindow : public com::IUnknown {
public:
    static constexpr const com::Guid& iid = IID_IControlWindow;

    // The extent the control asks for when the page gives it none, in HIMETRIC units.
    virtual com::HRESULT GetExtent(Extent* himetric) = 0;
    // The control's window was created with `extent` (pixels): fill it through the
    // container. A failure leaves the window uncreated and the page without content.
    virtual com::HRESULT OnCreate(IAxWinHostWindow* container, ControlWindowHandle window,
                                  const Extent& extent) = 0;
    // The window goes away: release the hosted browser and the page object.
    virtual com::HRESULT OnDestroy() = 0;
};

} // namespace browser
