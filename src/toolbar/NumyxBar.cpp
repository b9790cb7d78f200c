#include "NumyxBar.h"

#include "platform/window/Window.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace dv {

const com::DispatchTable<INumyxBar>& INumyxBar::dispatchTable() {
    static const auto table = com::DispatchTable<INumyxBar>().done("INumyxBar");
    return table;
}

NumyxBar::NumyxBar() {
    toolbar().setFocusReport([this](bool focused) { FocusChange(focused); });
}

NumyxBar::~NumyxBar() = default;

com::HRESULT NumyxBar::GetWindow(window::WindowHandle* phwnd) {
    if (!phwnd)
        return com::E_INVALIDARG;
    // The toolbar window, not the reflection window: the host places it in its band area.
    *phwnd = window::handleOf(toolbar().window());
    return com::S_OK;
}

com::HRESULT NumyxBar::ContextSensitiveHelp(bool) {
    return com::S_OK;
}

com::HRESULT NumyxBar::ShowDW(bool fShow) {
    m_shown = fShow;
    if (QWidget* w = toolbar().window())
        w->setVisible(fShow);
    return com::S_OK;
}

com::HRESULT NumyxBar::CloseDW(std::uint32_t) {
    // Hides only; the windows live until the band goes.
    ShowDW(false);
    return com::S_OK;
}

com::HRESULT NumyxBar::ResizeBorderDW(const browser::Rect*, com::IUnknown*, bool) {
    return com::E_NOTIMPL;
}

com::HRESULT NumyxBar::GetBandInfo(std::uint32_t, std::uint32_t, browser::DESKBANDINFO* pdbi) {
    if (!pdbi)
        return com::S_OK;
    if (pdbi->dwMask & browser::DBIM_MINSIZE)
        pdbi->ptMinSize = {kBandWidth, kBandHeight};
    if (pdbi->dwMask & browser::DBIM_MAXSIZE)
        pdbi->ptMaxSize = {0, -1};
    if (pdbi->dwMask & browser::DBIM_INTEGRAL)
        pdbi->ptIntegral = {1, 1};
    if (pdbi->dwMask & browser::DBIM_ACTUAL)
        pdbi->ptActual = {kBandWidth, kBandHeight};
    // No colour of our own: the host paints its default background.
    if (pdbi->dwMask & browser::DBIM_BKCOLOR)
        pdbi->dwMask &= ~browser::DBIM_BKCOLOR;
    if (pdbi->dwMask & browser::DBIM_MODEFLAGS)
        pdbi->dwModeFlags = browser::DBIMF_VARIABLEHEIGHT;
    return com::S_OK;
}

com::HRESULT NumyxBar::SetSite(com::IUnknown* pUnkSite) {
    if (m_site) {
        toolbar().setBrowser(nullptr);
        m_site.reset();
    }
    if (!pUnkSite)
        return com::S_OK;

    m_parent = 0;
    com::ComPtr<browser::IOleWindow> oleWindow;
    if (com::succeeded(pUnkSite->QueryInterface(browser::IID_IOleWindow, oleWindow.putVoid())))
        oleWindow->GetWindow(&m_parent);
    oleWindow.reset();
    QWidget* parent = window::widgetOf(m_parent);
    if (!parent)
        return com::E_FAIL;
    // A band is sited once; a second site reuses the windows of the first.
    if (!m_reflection.window())
        m_reflection.create(parent, parent->rect());
    if (!toolbar().window())
        return com::E_FAIL;

    if (com::failed(pUnkSite->QueryInterface(browser::IID_IInputObjectSite, m_site.putVoid())))
        return com::E_FAIL;

    com::ComPtr<browser::IOleCommandTarget> target;
    if (com::failed(pUnkSite->QueryInterface(browser::IID_IOleCommandTarget, target.putVoid())))
        return com::S_OK; // the band runs without a browser
    const auto services = target.as<browser::IServiceProvider>();
    target.reset();
    if (!services)
        return com::S_OK;
    com::ComPtr<browser::IWebBrowser2> webBrowser;
    services->QueryService(browser::SID_SWebBrowserApp, browser::IID_IWebBrowser2,
                           webBrowser.putVoid());
    if (webBrowser)
        toolbar().setBrowser(webBrowser.get());
    return com::S_OK;
}

com::HRESULT NumyxBar::GetSite(const com::Guid& riid, void** ppvSite) {
    if (!ppvSite)
        return com::E_POINTER;
    *ppvSite = nullptr;
    if (!m_site)
        return com::E_FAIL;
    return m_site->QueryInterface(riid, ppvSite);
}

com::HRESULT NumyxBar::UIActivateIO(bool fActivate, const browser::KeyMessage*) {
    if (fActivate && toolbar().dropDown())
        toolbar().dropDown()->setFocus(Qt::OtherFocusReason);
    return com::S_OK;
}

com::HRESULT NumyxBar::HasFocusIO() {
    QWidget* bar = toolbar().window();
    QWidget* focus = QApplication::focusWidget();
    if (bar && focus && (focus == bar || bar->isAncestorOf(focus)))
        return com::S_OK;
    return com::S_FALSE;
}

com::HRESULT NumyxBar::TranslateAcceleratorIO(const browser::KeyMessage* pMsg) {
    if (!pMsg)
        return com::S_OK;
    // Every control translates and dispatches its key messages, and a key aimed elsewhere
    // is claimed as well. Only a Tab key-down goes back to the host, which moves the focus
    // on through the band's controls; past the last one (or before the first) the focus
    // leaves the band.
    if (pMsg->kind != browser::KeyMessageKind::KeyDown || pMsg->virtualKey != browser::vk::Tab)
        return com::S_OK;
    const std::vector<QWidget*> chain = toolbar().view().tabChain();
    QWidget* target = window::widgetOf(pMsg->target);
    const bool back = pMsg->modifiers & Qt::ShiftModifier;
    const auto at = std::find(chain.begin(), chain.end(), target);
    const bool inChain = at != chain.end();
    // The drop-down handler, where the activation puts the focus, comes before the first.
    if (!inChain && (!target || target != toolbar().dropDown()))
        return com::S_OK;
    const bool leaves = inChain ? (back ? at == chain.begin() : at + 1 == chain.end()) : back;
    if (leaves)
        FocusChange(false);
    return com::S_FALSE;
}

void NumyxBar::FocusChange(bool focused) {
    if (!m_site)
        return;
    com::ComPtr<com::IUnknown> self;
    QueryInterface(com::IID_IUnknown, self.putVoid());
    m_site->OnFocusChangeIS(self.get(), focused);
}

} // namespace dv
