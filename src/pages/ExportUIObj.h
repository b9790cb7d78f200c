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

    com::HRESULT InitializeListView(com::WindowArg hwnd) override;
    com::HRESULT Cleanup(com::WindowArg hwnd) override;
    com::HRESULT ListViewWindowHandle(com::WindowArg hwnd) override;
    com::HRESULT Import() override;
    com::HRESULT Export() override;
    com::HRESULT Delete() override;

    // How long Cleanup holds the page while it unloads.
    static constexpr int kCleanupWaitMs = 500;

private:
    window::WindowHandle m_list = window::kNoWindow;
    com::ComPtr<IXDatabase> m_archive;
};

} // namespace dv
