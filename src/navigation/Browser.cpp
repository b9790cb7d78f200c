#include "Browser.h"

namespace dv {

const com::DispatchTable<IBrowser>& IBrowser::dispatchTable() {
    static const auto table = com::DispatchTable<IBrowser>()
                                  .get("Browser", 1, &IBrowser::get_Browser)
                                  .put("Browser", 1, &IBrowser::put_Browser)
                                  .done("IBrowser");
    return table;
}

com::HRESULT Browser::get_Browser(com::IDispatch** pVal) {
    if (!pVal)
        return com::E_POINTER;
    *pVal = com::ComPtr<com::IDispatch>(m_browser).detach();
    return com::S_OK;
}

com::HRESULT Browser::put_Browser(com::IDispatch* newVal) {
    // The new reference is taken before the old one goes, so putting the same browser
    // again keeps exactly one.
    m_browser = com::ComPtr<com::IDispatch>(newVal);
    return com::S_OK;
}

} // namespace dv
