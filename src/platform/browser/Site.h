#pragma once

#include "platform/component/Unknown.h"

// The site: what a band calls on the browser that hosts it.
namespace browser {

using com::Guid;
using com::HRESULT;

inline constexpr Guid IID_IInputObjectSite =
    Guid::literal("{F1DB8392-7331-11D0-8C99-00A0C92DBFE8}");
inline constexpr Guid IID_IOleCommandTarget =
    Guid::literal("{B722BCCB-4E68-101B-A2BC-00AA00404770}");
inline constexpr Guid IID_IServiceProvider =
    Guid::literal("{6D5140C1-7436-11CE-8034-00AA006009FA}");
// The service of the browser window's automation object (the IWebBrowserApp identifier).
inline constexpr Guid SID_SWebBrowserApp = Guid::literal("{0002DF05-0000-0000-C000-000000000046}");

// Where a band reports that its keyboard focus changed.
class IInputObjectSite : public com::IUnknown {
public:
    static constexpr const Guid& iid = IID_IInputObjectSite;
    // punkObj is the reporting object; fSetFocus tells whether it gained or lost the focus.
    virtual HRESULT OnFocusChangeIS(com::IUnknown* punkObj, bool fSetFocus) = 0;
};

// The browser's command target. Bands only reach the service provider through it, so it
// declares no operations of its own.
class IOleCommandTarget : public com::IUnknown {
public:
    static constexpr const Guid& iid = IID_IOleCommandTarget;
};

// Services by identifier.
class IServiceProvider : public com::IUnknown {
public:
    static constexpr const Guid& iid = IID_IServiceProvider;
    // The service guidService queried for riid; E_NOINTERFACE when there is none.
    virtual HRESULT QueryService(const Guid& guidService, const Guid& riid, void** ppv) = 0;
};

} // namespace browser
