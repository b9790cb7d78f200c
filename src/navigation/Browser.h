/*
 * Keeps one counted reference to the browser last put and gives callers references of their own.
 */
#pragma once

#include "IBrowser.h"
#include "platform/component/ComObject.h"

namespace dv {

class Browser : public com::ComObject<IBrowser> {
public:
    com::HRESULT get_Browser(com::IDispatch** pVal) override;
    com::HRESULT put_Browser(com::IDispatch* newVal) override;

private:
    com::ComPtr<com::IDispatch> m_browser;
};

} // namespace dv
