#pragma once

#include "IExportUIObj.h"
#include "archive/IXDatabase.h"
#include "platform/component/ComObject.h"
#include "platform/window/WindowHandle.h"

namespace dv {

class ExportUIObj : public com::ComObject<IExportUIObj> {
public:
    // Works on the shared archive.
    ExportUIObj();
    // Works on archive; a null archive makes every operation do nothing.
    explicit ExportUIObj(com::ComPtr<IXDatabase> archive);

    com::HRESULT showAllWords(com::WindowArg hwnd) override;
    com::HRESULT clearWordList(com::WindowArg hwnd) override;
    com::HRESULT useWordList(com::WindowArg hwnd) override;
    com::HRESULT importArchiveFile() override;
    com::HRESULT exportSelectedWord() override;
    com::HRESULT deleteSelectedWord() override;

    // How long clearWordList holds the page while it unloads; kept on purpose: the page's
    // unload has always paused this long, and pages written for it may count on it.
    static constexpr int kCleanupWaitMs = 500;

private:
    window::WindowHandle m_list = window::kNoWindow;
    com::ComPtr<IXDatabase> m_archive;
};

} // namespace dv
