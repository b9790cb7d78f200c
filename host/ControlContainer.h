#pragma once

#include "platform/browser/ControlHosting.h"
#include "platform/component/ComObject.h"

#include <QString>

namespace host {

// The container the host gives one page control: records the content address and the
// page object that the control's frame gets, and answers the frame's browser object.
class ControlContainer final : public com::ComObject<browser::IAxWinHostWindow> {
public:
    // The container of the control whose window is `window`; browser answers
    // QueryControl once the control has created its content.
    static com::ComPtr<ControlContainer> make(browser::ControlWindowHandle window,
                                              com::ComPtr<com::IDispatch> browser);

    com::HRESULT CreateControl(const QString& address,
                               browser::ControlWindowHandle window) override;
    com::HRESULT SetExternalDispatch(com::IDispatch* external) override;
    com::HRESULT QueryControl(const com::Guid& riid, void** ppv) override;

    // The content address once CreateControl has succeeded; empty before.
    const QString& address() const { return m_address; }
    // The page object of the frame; null until the control sets one.
    com::IDispatch* external() const { return m_external.get(); }
    // The control's window went away: the frame's objects go with it.
    void clear();

private:
    ControlContainer(browser::ControlWindowHandle window, com::ComPtr<com::IDispatch> browser)
        : m_window(window)
        , m_browser(std::move(browser)) {}

    browser::ControlWindowHandle m_window = 0;
    QString m_address;
    com::ComPtr<com::IDispatch> m_external;
    com::ComPtr<com::IDispatch> m_browser;
};

} // namespace host
