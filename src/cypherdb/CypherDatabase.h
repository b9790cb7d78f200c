#pragma once

#include "ICypherDatabase.h"
#include "platform/component/ComObject.h"
#include "platform/xml/XmlStore.h"

namespace dv {

// The one cypher database of the process, shared with every other process that opens the
// same file: each change runs under the database's lock from the file as it is on disk.
// It offers no connection point for change events: listeners learn of changes from the
// cypher-list message.
class CypherDatabase : public com::ComObject<ICypherDatabase> {
public:
    com::HRESULT OpenCypherDatabase(const QString& bstrPath) override;
    com::HRESULT AddCypher(const QString& bstrPath, const QString& bstrName) override;
    com::HRESULT GetCyphers(com::Variant* pVal) override;
    com::HRESULT GetCypherNames(com::Variant* pVals) override;
    com::HRESULT RemoveItem(const QString& bstrItem) override;
    com::HRESULT GetFileData(const QString& bstrQuery, QString* pVal) override;
    com::HRESULT Edit(const QString& bstrQuery) override;

    // The description of the most recent failure.
    const QString& lastError() const { return m_lastError; }
    // The file every save writes.
    const QString& databasePath() const { return m_store.path(); }
    // How long a change waits for another process that holds the database's lock.
    void setLockTimeout(std::chrono::milliseconds timeout) { m_store.setLockTimeout(timeout); }

private:
    QString m_lastError;
    xml::StoreDocument m_store;
};

} // namespace dv
