#pragma once

#include "IXDatabase.h"
#include "IXRecords.h"
#include "IXSentMarks.h"
#include "XObject.h"
#include "platform/component/ComObject.h"
#include "platform/xml/XmlStore.h"

#include <QObject>
#include <memory>
#include <string_view>

namespace dv {

// The longest word the archive takes, in characters as a user sees them.
inline constexpr qsizetype kMaxWordLength = 511;

// A number read from attribute text: white space, a sign, digits; clamped to 32 bits.
std::int32_t readClampedNumber(QStringView text);
std::int32_t readClampedNumber(std::string_view text);

// The one archive of the process, shared with every other process that opens the same
// file: each change runs under the archive's lock from the file as it is on disk and its
// journal. Add, RemoveItem, UpdateNode (of a record) and MarkNotSent append one synced
// journal line instead of saving the whole file; a clean exit of the application
// (aboutToQuit), Compact() and a journal past a share of the file fold it in.
class XDatabase : public com::ComObject<IXDatabase, IXSentMarks, IXRecords> {
public:
    XDatabase();

    com::HRESULT OpenDatabase(const QString& bstrPath) override;
    com::HRESULT Add(const QString& bstrWord, std::int32_t lEquivalent, com::VariantBool bSent,
                     const QString& bstrCypher, const QString& bstrNote,
                     com::VariantBool* pStatus) override;
    com::HRESULT get_CurrentText(QString* pVal) override;
    com::HRESULT put_CurrentText(const QString& newVal) override;
    com::HRESULT get_NumericEquivalent(std::int32_t* pVal) override;
    com::HRESULT put_NumericEquivalent(std::int32_t newVal) override;
    com::HRESULT Query(const QString& bstrQuery, com::Variant* pArray) override;
    com::HRESULT GetXml(const QString& bstrQuery, QString* pXML) override;
    com::HRESULT ExportToFile(const QString& bstrFile, const QString& bstrXML) override;
    com::HRESULT RemoveItem(const QString& bstrItem, com::VariantBool* pStatus) override;
    com::HRESULT GetNode(const QString& bstrQuery, IXObject** ppElement) override;
    com::HRESULT UpdateNode(const QString& bstrQuery, IXObject* pObj) override;
    com::HRESULT MarkNotSent() override;
    com::HRESULT AppendXml(const QString& bstrTarget, com::VariantBool bText) override;

    com::HRESULT PendingRecords(std::vector<PendingRecord>* pRecords) override;
    com::HRESULT MarkSent(const PendingRecord& sent) override;
    com::HRESULT SyncMarks(bool bFold) override;

    com::HRESULT WalkRecords(const RecordFilter& filter,
                             const std::function<void(const RecordView&)>& visit) override;
    com::HRESULT RemoveRecordAt(std::int64_t position, std::string_view word,
                                std::string_view cypher, std::string_view note,
                                bool* pRemoved) override;
    com::HRESULT Compact() override;

    // The description of the most recent failure.
    const QString& lastError() const { return m_lastError; }
    // The file every save writes.
    const QString& archivePath() const { return m_store.path(); }
    // How long a change waits for another process that holds the archive's lock.
    void setLockTimeout(std::chrono::milliseconds timeout) { m_store.setLockTimeout(timeout); }

private:
    // The first selected node as an element; fails with E_POINTER for other nodes.
    static xml::Element recordOf(const xml::Node& node);

    std::int32_t m_numericEquivalent = -1;
    QString m_currentText;
    xml::StoreDocument m_store;
    QString m_lastError;
    // Folds the journal when the application quits cleanly; gone with the archive.
    std::unique_ptr<QObject> m_quitHook;
};

} // namespace dv
