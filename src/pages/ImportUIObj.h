#pragma once

#include "IImportUIObj.h"
#include "cypherdb/ICypherDatabase.h"
#include "platform/component/ComObject.h"
#include "platform/window/WindowHandle.h"

#include <optional>

namespace dv {

class ImportUIObj : public com::ComObject<IImportUIObj> {
public:
    // Works on the shared cypher database.
    ImportUIObj();
    // Works on db; a null db makes every operation do nothing.
    explicit ImportUIObj(com::ComPtr<ICypherDatabase> db);

    com::HRESULT Import() override;
    com::HRESULT Export() override;
    com::HRESULT Edit() override;
    com::HRESULT Delete() override;
    com::HRESULT SetListViewHandle(com::WindowArg newVal) override;
    com::HRESULT Initialize() override;
    com::HRESULT Cleanup() override;

private:
    // Rebuilds the rows from the database and tells the toolbar, every time.
    void refresh();
    // The selected row's name; without one, the "Export Warning" box and nullopt.
    std::optional<QString> selectedName();

    window::WindowHandle m_list = window::kNoWindow;
    com::ComPtr<ICypherDatabase> m_db;
};

} // namespace dv
