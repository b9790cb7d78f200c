/*
 * Fills and empties a page's list of words that share the archive's current value. Callers reach
 * the two handlers by name through the dispatch table and pass the list's window each time.
 * Filling sets up the columns first, then reads the value and adds the rows.
 */
#include "ViewSimilarUIObj.h"

#include "RecordList.h"
#include "platform/module/LibraryObjects.h"
#include "platform/window/ListView.h"

namespace dv {

const com::DispatchTable<IViewSimilarUIObj>& IViewSimilarUIObj::dispatchTable() {
    static const auto table =
        com::DispatchTable<IViewSimilarUIObj>()
            .method("InitializeListView", 1, &IViewSimilarUIObj::showWordsOfTheValue)
            .method("Cleanup", 2, &IViewSimilarUIObj::clearWordList)
            .done("IViewSimilarUIObj");
    return table;
}

// A failed creation becomes a null archive, which showWordsOfTheValue tests for.
ViewSimilarUIObj::ViewSimilarUIObj()
    : ViewSimilarUIObj(library::create<IXDatabase>(CLSID_XDatabase).valueOr(nullptr)) {}

ViewSimilarUIObj::ViewSimilarUIObj(com::ComPtr<IXDatabase> archive)
    : m_archive(std::move(archive)) {}

com::HRESULT ViewSimilarUIObj::showWordsOfTheValue(com::WindowArg hwnd) {
    const auto list = static_cast<window::WindowHandle>(hwnd);
    // Tested before the columns go in, so a window without a list model stays untouched and the
    // page still gets S_OK.
    if (!m_archive || !window::listView::modelOf(list))
        return com::S_OK;
    // Unlike the other lists, the selection is not kept visible without the focus; kept on
    // purpose, as this page has always shown it.
    setUpColumns(list,
                 {QStringLiteral("Word"), QStringLiteral("Sent"), QStringLiteral("Note"),
                  QStringLiteral("Numeric")},
                 100);
    std::int32_t value = 0;
    m_archive->get_NumericEquivalent(&value);
    fillRecordList(list, *m_archive, QStringLiteral("Object[@NumericEquivalent = %1]").arg(value),
                   false);
    return com::S_OK;
}

com::HRESULT ViewSimilarUIObj::clearWordList(com::WindowArg hwnd) {
    window::listView::deleteAllItems(static_cast<window::WindowHandle>(hwnd));
    return com::S_OK;
}

} // namespace dv
