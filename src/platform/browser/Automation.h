#pragma once

#include "platform/component/Dispatch.h"

// The browser window's automation object and the document it shows.
namespace browser {

using com::Guid;
using com::HRESULT;

inline constexpr Guid IID_IWebBrowser2 = Guid::literal("{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");
inline constexpr Guid IID_IHTMLDocument2 = Guid::literal("{332C4425-26CB-11D0-B483-00C04FD90119}");
inline constexpr Guid IID_IHTMLSelectionObject =
    Guid::literal("{3050F25A-98B5-11CF-BB82-00AA00BDCE0B}");
inline constexpr Guid IID_IHTMLTxtRange = Guid::literal("{3050F220-98B5-11CF-BB82-00AA00BDCE0B}");

// The selected text of a document.
class IHTMLTxtRange : public com::IDispatch {
public:
    static constexpr const Guid& iid = IID_IHTMLTxtRange;
    virtual HRESULT get_text(QString* p) = 0;

    static const com::DispatchTable<IHTMLTxtRange>& dispatchTable();
};

// A document's selection.
class IHTMLSelectionObject : public com::IDispatch {
public:
    static constexpr const Guid& iid = IID_IHTMLSelectionObject;
    // A text range over the selection (an IHTMLTxtRange).
    virtual HRESULT createRange(com::IDispatch** range) = 0;
    // Clears the selection.
    virtual HRESULT empty() = 0;
    // "Text" for a text selection, "None" when nothing is selected.
    virtual HRESULT get_type(QString* p) = 0;

    static const com::DispatchTable<IHTMLSelectionObject>& dispatchTable();
};

// The document shown in a browser window.
class IHTMLDocument2 : public com::IDispatch {
public:
    static constexpr const Guid& iid = IID_IHTMLDocument2;
    virtual HRESULT get_selection(IHTMLSelectionObject** p) = 0;

    static const com::DispatchTable<IHTMLDocument2>& dispatchTable();
};

// A browser window's automation object.
class IWebBrowser2 : public com::IDispatch {
public:
    static constexpr const Guid& iid = IID_IWebBrowser2;
    // The document of the current page (an IHTMLDocument2); null while there is none.
    virtual HRESULT get_Document(com::IDispatch** ppDisp) = 0;
    // Starts loading URL (a string) in place of the current page; the other arguments are
    // passed empty.
    virtual HRESULT Navigate2(const com::Variant* URL, const com::Variant* Flags,
                              const com::Variant* TargetFrameName, const com::Variant* PostData,
                              const com::Variant* Headers) = 0;

    static const com::DispatchTable<IWebBrowser2>& dispatchTable();
};

} // namespace browser
