#pragma once

#include "XmlDocument.h"

#include <QString>
#include <memory>

namespace xml {

// A store file in a folder, created from a library template when it is missing.
struct StoreFile {
    QString fileName;
    QString templateType;
    int templateId;
};

// The parser's failure as the stores keep it in their last error.
QString parseErrorText(HRESULT code, const QString& reason);

// folder joined with a file name by the platform's separator.
QString storePath(const QString& folder, const QString& fileName);

// The steps every store's open shares: writes each missing file from its template
// (schema first, an existing file never touched), then loads the document. A load
// failure leaves the document empty and its text in *loadError.
std::unique_ptr<Document> openStore(const QString& folder, const StoreFile& schema,
                                    const StoreFile& store, QString* loadError);

// The first top-level element whose local name is "root"; null when there is none.
Element findRoot(const Document& doc);

// A store's document and file as its operations use them. Failures are thrown as
// com::ComError for the operation's boundary guard.
class StoreDocument {
public:
    // Opens the store in folder (see openStore); a load failure's text goes to *loadError.
    void open(const QString& folder, const StoreFile& schema, const StoreFile& store,
              QString* loadError);

    // The document; E_POINTER before the first open.
    Document& document();
    // What query selects relative to "root"; nothing when there is no "root".
    std::vector<Node> select(const QString& query);
    // The document's "root", null when there is none.
    Element root() { return findRoot(document()); }
    // Writes the whole document to the store file.
    void save();

    const QString& path() const { return m_path; }

private:
    std::unique_ptr<Document> m_doc;
    QString m_path;
};

} // namespace xml
