#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IViewSimilarUIObj =
    com::Guid::literal("{642B1494-653A-480F-8CE0-A18672A1E9E1}");
inline constexpr com::Guid CLSID_ViewSimilarUIObj =
    com::Guid::literal("{D47A1BE4-C553-4449-8D7D-5CB88951B72C}");

// The identical values page's object: the archived words that share the current value.
// Scripts call its methods by the names in the dispatch table ("InitializeListView",
// "Cleanup").
class IViewSimilarUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IViewSimilarUIObj;

    // Sets up the columns of the list hwnd and fills it with the words of the value the
    // toolbar showed last.
    virtual com::HRESULT showWordsOfTheValue(com::WindowArg hwnd) = 0;
    virtual com::HRESULT clearWordList(com::WindowArg hwnd) = 0;

    static const com::DispatchTable<IViewSimilarUIObj>& dispatchTable();
};

} // namespace dv
