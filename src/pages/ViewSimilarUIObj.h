#pragma once

#include "IViewSimilarUIObj.h"
#include "archive/IXDatabase.h"
#include "platform/component/ComObject.h"

namespace dv {

class ViewSimilarUIObj : public com::ComObject<IViewSimilarUIObj> {
public:
    // Works on the shared archive.
    ViewSimilarUIObj();
    // Works on archive; a null archive makes every operation do nothing.
    explicit ViewSimilarUIObj(com::ComPtr<IXDatabase> archive);

    com::HRESULT showWordsOfTheValue(com::WindowArg hwnd) override;
    com::HRESULT clearWordList(com::WindowArg hwnd) override;

private:
    com::ComPtr<IXDatabase> m_archive;
};

} // namespace dv
