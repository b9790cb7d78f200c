#pragma once

#include "KeyMessage.h"
#include "platform/component/Interfaces.h"
#include "platform/component/Unknown.h"
#include "platform/window/WindowHandle.h"

#include <cstdint>

// The band protocol: what a browser calls on a toolbar band it hosts.
namespace browser {

using com::Guid;
using com::HRESULT;

inline constexpr Guid IID_IOleWindow = Guid::literal("{00000114-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IDockingWindow = Guid::literal("{012DD920-7B26-11D0-8CA9-00A0C92DBFE8}");
inline constexpr Guid IID_IDeskBand = Guid::literal("{EB0FE172-1A3A-11D0-89B3-00A0C90A90AC}");
inline constexpr Guid IID_IObjectWithSite = Guid::literal("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
inline constexpr Guid IID_IInputObject = Guid::literal("{68284FAA-6A48-11D0-8C78-00C04FD918B4}");

// An object that has a window.
class IOleWindow : public com::IUnknown {
public:
    static constexpr const Guid& iid = IID_IOleWindow;
    // E_INVALIDARG for a null out pointer.
    virtual HRESULT GetWindow(window::WindowHandle* phwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(bool fEnterMode) = 0;
};

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A window docked in the browser's frame.
class IDockingWindow : public IOleWindow {
public:
    static constexpr const Guid& iid = IID_IDockingWindow;
    using bases = com::Bases<IDockingWindow, IOleWindow>;
    virtual HRESULT ShowDW(bool fShow) = 0;
    virtual HRESULT CloseDW(std::uint32_t dwReserved) = 0;
    virtual HRESULT ResizeBorderDW(const Rect* prcBorder, com::IUnknown* punkToolbarSite,
                                   bool fReserved) = 0;
};

struct Point {
    std::int32_t x = 0, y = 0;
};

// What a band says about its size and look; the host sets dwMask to the members it wants.
struct DESKBANDINFO {
    std::uint32_t dwMask = 0;
    Point ptMinSize;
    Point ptMaxSize;
    Point ptIntegral;
    Point ptActual;
    char16_t wszTitle[256] = {};
    std::uint32_t dwModeFlags = 0;
    std::uint32_t crBkgnd = 0;
};

// DESKBANDINFO::dwMask
inline constexpr std::uint32_t DBIM_MINSIZE = 0x1;
inline constexpr std::uint32_t DBIM_MAXSIZE = 0x2;
inline constexpr std::uint32_t DBIM_INTEGRAL = 0x4;
inline constexpr std::uint32_t DBIM_ACTUAL = 0x8;
inline constexpr std::uint32_t DBIM_TITLE = 0x10;
inline constexpr std::uint32_t DBIM_MODEFLAGS = 0x20;
inline constexpr std::uint32_t DBIM_BKCOLOR = 0x40;

// DESKBANDINFO::dwModeFlags
inline constexpr std::uint32_t DBIMF_NORMAL = 0x0;
inline constexpr std::uint32_t DBIMF_VARIABLEHEIGHT = 0x8;
inline constexpr std::uint32_t DBIMF_DEBOSSED = 0x20;
inline constexpr std::uint32_t DBIMF_BKCOLOR = 0x40;

// GetBandInfo's view mode
inline constexpr std::uint32_t DBIF_VIEWMODE_NORMAL = 0x0;
inline constexpr std::uint32_t DBIF_VIEWMODE_VERTICAL = 0x1;
inline constexpr std::uint32_t DBIF_VIEWMODE_FLOATING = 0x2;
inline constexpr std::uint32_t DBIF_VIEWMODE_TRANSPARENT = 0x4;

// A band in the browser's toolbar area.
class IDeskBand : public IDockingWindow {
public:
    static constexpr const Guid& iid = IID_IDeskBand;
    using bases = com::Bases<IDeskBand, IDockingWindow>;
    // A null pdbi succeeds with nothing written.
    virtual HRESULT GetBandInfo(std::uint32_t dwBandID, std::uint32_t dwViewMode,
                                DESKBANDINFO* pdbi) = 0;
};

// An object that the host gives a site, and takes it back from with a null site.
class IObjectWithSite : public com::IUnknown {
public:
    static constexpr const Guid& iid = IID_IObjectWithSite;
    virtual HRESULT SetSite(com::IUnknown* pUnkSite) = 0;
    virtual HRESULT GetSite(const Guid& riid, void** ppvSite) = 0;
};

// Keyboard focus and keys of an object inside the browser's frame.
class IInputObject : public com::IUnknown {
public:
    static constexpr const Guid& iid = IID_IInputObject;
    // The host activates (fActivate) or deactivates the object; pMsg may be null.
    virtual HRESULT UIActivateIO(bool fActivate, const KeyMessage* pMsg) = 0;
    // S_OK while the object has the keyboard focus, S_FALSE otherwise.
    virtual HRESULT HasFocusIO() = 0;
    // S_OK when the object handled the key, S_FALSE to let the host process it.
    virtual HRESULT TranslateAcceleratorIO(const KeyMessage* pMsg) = 0;
};

} // namespace browser
