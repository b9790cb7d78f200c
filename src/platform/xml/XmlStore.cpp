#include "XmlStore.h"

#include "platform/component/ComError.h"
#include "platform/module/Resources.h"

#include <QDir>
#include <QFileInfo>

namespace xml {

QString parseErrorText(HRESULT code, const QString& reason) {
    return QStringLiteral("Error: \n  HRESULT = 0x%1\n  Error Description: %2\n")
        .arg(static_cast<quint32>(code), 0, 16)
        .arg(reason);
}

QString storePath(const QString& folder, const QString& fileName) {
    return folder + QDir::separator() + fileName;
}

std::unique_ptr<Document> openStore(const QString& folder, const StoreFile& schema,
                                    const StoreFile& store, QString* loadError) {
    for (const StoreFile* f : {&schema, &store}) {
        const QString path = storePath(folder, f->fileName);
        // Anything already there, even a folder or a broken link, is left alone.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            dv::writeTemplate(f->templateType, f->templateId, path);
    }
    auto doc = std::make_unique<Document>();
    if (!doc->load(storePath(folder, store.fileName)))
        *loadError = parseErrorText(doc->parseError().errorCode, doc->parseError().reason);
    return doc;
}

Element findRoot(const Document& doc) {
    for (const Node& n : doc.childNodes())
        if (n.isElement() && n.localName() == QLatin1String("root"))
            return n.toElement();
    return {};
}

void StoreDocument::open(const QString& folder, const StoreFile& schema, const StoreFile& store,
                         QString* loadError) {
    m_doc = openStore(folder, schema, store, loadError);
    m_path = storePath(folder, store.fileName);
}

Document& StoreDocument::document() {
    if (!m_doc)
        com::fail(com::E_POINTER, QStringLiteral("The store has not been opened."));
    return *m_doc;
}

std::vector<Node> StoreDocument::select(const QString& query) {
    Element r = root();
    if (r.isNull())
        return {};
    Selection sel = r.selectNodes(query);
    com::check(sel.status, sel.error);
    return std::move(sel.nodes);
}

void StoreDocument::save() {
    QString error;
    com::check(document().save(m_path, &error), error);
}

} // namespace xml
