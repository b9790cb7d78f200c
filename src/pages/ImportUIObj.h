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

    com::HRESULT importCypherFile() override;
    com::HRESULT exportSelectedCypher() override;
    com::HRESULT editSelectedCypher() override;
    com::HRESULT deleteSelectedCypher() override;
    com::HRESULT useCypherList(com::WindowArg newVal) override;
    com::HRESULT showCyphers() override;
    com::HRESULT clearCypherList() override;

private:
    // Rebuilds the rows from the database and tells the toolbar, every time.
    void refresh();
    // The selected row's name; without one, the "Export Warning" box and nullopt.
    std::optional<QString> selectedName();

    window::WindowHandle m_list = window::kNoWindow;
    com::ComPtr<ICypherDatabase> m_db;
};

} // namespace dv
