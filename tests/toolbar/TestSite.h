#pragma once

#include "platform/browser/Band.h"
#include "platform/browser/Site.h"
#include "platform/window/Window.h"
#include "support/TestBrowser.h"

#include <QWidget>
#include <functional>
#include <vector>

// A browser's site for one band: its window, its focus reports, and the browser through
// command target and service provider. Each part can be left out.
class TestSite : public com::ComObject<browser::IOleWindow, browser::IInputObjectSite,
                                       browser::IOleCommandTarget, browser::IServiceProvider> {
public:
    QWidget* window = nullptr;
    bool windowFails = false;
    bool inputSite = true;
    bool commandTarget = true;
    bool serviceProvider = true;
    com::ComPtr<browser::IWebBrowser2> browser;
    // Each focus report: the object that reported and the flag.
    std::vector<std::pair<com::IUnknown*, bool>> focusReports;
    // Called whenever a reference is released.
    std::function<void()> onRelease;

    com::HRESULT QueryInterface(const com::Guid& riid, void** ppv) override {
        if ((riid == browser::IID_IInputObjectSite && !inputSite) ||
            (riid == browser::IID_IOleCommandTarget && !commandTarget) ||
            (riid == browser::IID_IServiceProvider && !serviceProvider)) {
            *ppv = nullptr;
            return com::E_NOINTERFACE;
        }
        return ComObject::QueryInterface(riid, ppv);
    }
    std::uint32_t Release() override {
        if (onRelease)
            onRelease();
        return ComObject::Release();
    }

    com::HRESULT GetWindow(window::WindowHandle* phwnd) override {
        if (windowFails)
            return com::E_FAIL;
        *phwnd = window::handleOf(window);
        return com::S_OK;
    }
    com::HRESULT ContextSensitiveHelp(bool) override { return com::S_OK; }
    com::HRESULT OnFocusChangeIS(com::IUnknown* punkObj, bool fSetFocus) override {
        focusReports.emplace_back(punkObj, fSetFocus);
        return com::S_OK;
    }
    com::HRESULT QueryService(const com::Guid& service, const com::Guid& riid,
                              void** ppv) override {
        *ppv = nullptr;
        if (service != browser::SID_SWebBrowserApp || !browser)
            return com::E_NOINTERFACE;
        return browser->QueryInterface(riid, ppv);
    }
};
