#pragma once

#include "platform/component/Dispatch.h"

namespace dv {

inline constexpr com::Guid IID_IExportUIObj =
    com::Guid::literal("{6DC2AEBC-37C8-436C-A30B-0CF4A98A75A4}");
inline constexpr com::Guid CLSID_ExportUIObj =
    com::Guid::literal("{62DC1937-8659-4CA1-A5DB-75F82822544E}");

// The archive page's object: every archived word and the page's buttons. Scripts call
// its methods by the names in the dispatch table ("InitializeListView", "Cleanup",
// "ListViewWindowHandle", "Import", "Export", "Delete").
class IExportUIObj : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IExportUIObj;

    // Sets up the columns of the list hwnd and fills it with every archived word.
    virtual com::HRESULT showAllWords(com::WindowArg hwnd) = 0;
    // Empties the list hwnd as the page unloads.
    virtual com::HRESULT clearWordList(com::WindowArg hwnd) = 0;
    // The list that the buttons below work on.
    virtual com::HRESULT useWordList(com::WindowArg hwnd) = 0;
    // Appends the records of an archive file the user picks.
    virtual com::HRESULT importArchiveFile() = 0;
    // Writes the selected word's record to a file the user picks.
    virtual com::HRESULT exportSelectedWord() = 0;
    virtual com::HRESULT deleteSelectedWord() = 0;

    static const com::DispatchTable<IExportUIObj>& dispatchTable();
};

} // namespace dv
