/*
 * Publishes the browser's automation interfaces to late-bound callers through tables of names and
 * numbers. Following them leads from the browser's Document to its selection, then to createRange
 * and finally to text. Each table is a function-local static, built on the first call and shared
 * by later ones.
 */
#include "Automation.h"

namespace browser {

// Numbers count per interface: 1004 is text here but type in the selection's table.
const com::DispatchTable<IHTMLTxtRange>& IHTMLTxtRange::dispatchTable() {
    static const auto table = com::DispatchTable<IHTMLTxtRange>()
                                  .get("text", 1004, &IHTMLTxtRange::get_text)
                                  .done("IHTMLTxtRange");
    return table;
}

// A get entry is read as a property and a method entry is called, so type is read while
// createRange and empty are invoked.
const com::DispatchTable<IHTMLSelectionObject>& IHTMLSelectionObject::dispatchTable() {
    static const auto table = com::DispatchTable<IHTMLSelectionObject>()
                                  .method("createRange", 1001, &IHTMLSelectionObject::createRange)
                                  .method("empty", 1002, &IHTMLSelectionObject::empty)
                                  .get("type", 1004, &IHTMLSelectionObject::get_type)
                                  .done("IHTMLSelectionObject");
    return table;
}

const com::DispatchTable<IHTMLDocument2>& IHTMLDocument2::dispatchTable() {
    static const auto table = com::DispatchTable<IHTMLDocument2>()
                                  .get("selection", 1017, &IHTMLDocument2::get_selection)
                                  .done("IHTMLDocument2");
    return table;
}

// Navigate2 takes variants by pointer, which late binding does not carry; scripts never
// drive the browser object, so its table names the document only.
const com::DispatchTable<IWebBrowser2>& IWebBrowser2::dispatchTable() {
    static const auto table = com::DispatchTable<IWebBrowser2>()
                                  .get("Document", 203, &IWebBrowser2::get_Document)
                                  .done("IWebBrowser2");
    return table;
}

} // namespace browser
