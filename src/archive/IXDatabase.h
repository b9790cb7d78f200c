#pragma once

#include "IXObject.h"

namespace dv {

inline constexpr com::Guid IID_IXDatabase =
    com::Guid::literal("{BCEC2CCA-4EB1-4B85-AC72-F6FA34E448D0}");
inline constexpr com::Guid CLSID_XDatabase =
    com::Guid::literal("{D0DC5E02-BF80-43BF-A360-CF7ED579F489}");

// The archive of calculated words in "Gematria.xml". Queries are evaluated relative to
// "root"; operations on one record use the first match.
class IXDatabase : public com::IDispatch {
public:
    static constexpr const com::Guid& iid = IID_IXDatabase;

    // Opens the archive in folder bstrPath, creating missing files from the templates.
    virtual com::HRESULT OpenDatabase(const QString& bstrPath) = 0;
    // Appends a record unless one with the same word and cypher exists; *pStatus tells.
    virtual com::HRESULT Add(const QString& bstrWord, std::int32_t lEquivalent,
                             com::VariantBool bSent, const QString& bstrCypher,
                             const QString& bstrNote, com::VariantBool* pStatus) = 0;
    // The toolbar's most recent word and value, for the pages.
    virtual com::HRESULT get_CurrentText(QString* pVal) = 0;
    virtual com::HRESULT put_CurrentText(const QString& newVal) = 0;
    virtual com::HRESULT get_NumericEquivalent(std::int32_t* pVal) = 0;
    virtual com::HRESULT put_NumericEquivalent(std::int32_t newVal) = 0;
    // An array of XObject copies of the selected records; empty when nothing matches.
    virtual com::HRESULT Query(const QString& bstrQuery, com::Variant* pArray) = 0;
    // The serialization of the first selected node; null when nothing matches.
    virtual com::HRESULT GetXml(const QString& bstrQuery, QString* pXML) = 0;
    // Writes the text to a file; a failure status when the file was not written.
    virtual com::HRESULT ExportToFile(const QString& bstrFile, const QString& bstrXML) = 0;
    // Removes the first selected node when it is a record (a child of "root");
    // *pStatus (optional) tells whether one was removed.
    virtual com::HRESULT RemoveItem(const QString& bstrItem, com::VariantBool* pStatus) = 0;
    virtual com::HRESULT GetNode(const QString& bstrQuery, IXObject** ppElement) = 0;
    // Writes the object's fields into the first selected record and saves; S_FALSE when
    // nothing was selected (nothing written).
    virtual com::HRESULT UpdateNode(const QString& bstrQuery, IXObject* pObj) = 0;
    // Sets every record's "Sent" to "0", with one save.
    virtual com::HRESULT MarkNotSent() = 0;
    // Appends the document element of a file (bText false) or of the text bstrTarget;
    // S_FALSE when it was refused (the user has been told why) and nothing was appended.
    virtual com::HRESULT AppendXml(const QString& bstrTarget, com::VariantBool bText) = 0;

    static const com::DispatchTable<IXDatabase>& dispatchTable();
};

} // namespace dv
