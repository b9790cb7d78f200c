#include "XDatabase.h"

#include "platform/component/ComError.h"
#include "platform/files/AtomicFile.h"
#include "platform/ui/UiServices.h"
#include "platform/xml/XmlStore.h"

#include <QFile>
#include <QTextBoundaryFinder>
#include <limits>

namespace dv {

namespace {

const xml::StoreFile kSchema{QStringLiteral("Schema.xml"), QStringLiteral("SCHEMA"), 218};
const xml::StoreFile kArchive{QStringLiteral("Gematria.xml"), QStringLiteral("DATABASE"), 219};

// Characters as a user sees them: a letter with its combining marks, or an emoji built
// of several code points, counts once.
qsizetype visibleLength(const QString& text) {
    // A text of n UTF-16 units never has more than n characters.
    if (text.size() <= kMaxWordLength)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

Record recordFrom(const xml::Element& e) {
    Record r;
    r.cypher = e.attributeOr(u"Cypher");
    r.numeric = readClampedNumber(e.attributeOr(u"NumericEquivalent"));
    r.sent = com::toVariantBool(
        static_cast<std::int16_t>(readClampedNumber(e.attributeOr(u"Sent"))) != 0);
    r.word = e.attributeOr(u"Word");
    r.note = e.attributeOr(u"Note");
    return r;
}

void writeRecord(xml::Element& e, const Record& r) {
    e.setAttribute(u"Cypher", r.cypher);
    e.setAttribute(u"NumericEquivalent", QString::number(r.numeric));
    e.setAttribute(u"Sent", QString::number(r.sent));
    e.setAttribute(u"Word", r.word);
    e.setAttribute(u"Note", r.note);
}

com::ComPtr<IXObject> makeObject(Record r) {
    return com::ComObject<IXObject>::make<XObject>(std::move(r));
}

void errorBox(const QString& text, const QString& caption, ui::Icon icon) {
    ui::services().messageBox({text, caption, icon, 0});
}

} // namespace

std::int32_t readClampedNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i].unicode() - u'0'));
    value = negative ? -value : std::min(value, kLimit - 1);
    return static_cast<std::int32_t>(value);
}

const com::DispatchTable<IXDatabase>& IXDatabase::dispatchTable() {
    static const auto table = com::DispatchTable<IXDatabase>()
                                  .method("OpenDatabase", 1, &IXDatabase::OpenDatabase)
                                  .method("Add", 2, &IXDatabase::Add)
                                  .get("CurrentText", 3, &IXDatabase::get_CurrentText)
                                  .put("CurrentText", 3, &IXDatabase::put_CurrentText)
                                  .get("NumericEquivalent", 4, &IXDatabase::get_NumericEquivalent)
                                  .put("NumericEquivalent", 4, &IXDatabase::put_NumericEquivalent)
                                  .method("Query", 5, &IXDatabase::Query)
                                  .method("GetXml", 6, &IXDatabase::GetXml)
                                  .method("ExportToFile", 7, &IXDatabase::ExportToFile)
                                  .method("RemoveItem", 8, &IXDatabase::RemoveItem)
                                  .method("GetNode", 9, &IXDatabase::GetNode)
                                  .method("UpdateNode", 10, &IXDatabase::UpdateNode)
                                  .method("MarkNotSent", 11, &IXDatabase::MarkNotSent)
                                  .method("AppendXml", 12, &IXDatabase::AppendXml)
                                  .done("IXDatabase");
    return table;
}

template <class F> com::HRESULT XDatabase::operation(F&& body) {
    std::lock_guard lock(m_lock);
    return com::guard(m_lastError, std::forward<F>(body));
}

xml::Element XDatabase::recordOf(const xml::Node& node) {
    if (!node.isElement())
        com::fail(com::E_POINTER,
                  QStringLiteral("The query selected something other than a record."));
    return node.toElement();
}

com::HRESULT XDatabase::OpenDatabase(const QString& bstrPath) {
    return operation([&] {
        QString loadError;
        m_store.open(bstrPath, kSchema, kArchive, &loadError);
        if (!loadError.isEmpty())
            m_lastError = loadError;
    });
}

com::HRESULT XDatabase::Add(const QString& bstrWord, std::int32_t lEquivalent,
                            com::VariantBool bSent, const QString& bstrCypher,
                            const QString& bstrNote, com::VariantBool* pStatus) {
    if (!pStatus)
        return com::E_POINTER;
    *pStatus = com::VARIANT_FALSE;
    return operation([&] {
        xml::Element root = m_store.root();
        if (root.isNull() || visibleLength(bstrWord) > kMaxWordLength)
            return;
        for (const xml::Element& same : root.childElementsWhere(u"Object", u"Word", bstrWord))
            if (same.attributeOr(u"Cypher") == bstrCypher)
                return;
        xml::Element record = root.appendElement(u"Object");
        writeRecord(record, {bstrNote, bstrWord, bSent, lEquivalent, bstrCypher});
        m_store.save();
        *pStatus = com::VARIANT_TRUE;
    });
}

com::HRESULT XDatabase::get_CurrentText(QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    std::lock_guard lock(m_lock);
    *pVal = m_currentText;
    return com::S_OK;
}

com::HRESULT XDatabase::put_CurrentText(const QString& newVal) {
    std::lock_guard lock(m_lock);
    m_currentText = newVal;
    return com::S_OK;
}

com::HRESULT XDatabase::get_NumericEquivalent(std::int32_t* pVal) {
    if (!pVal)
        return com::E_POINTER;
    std::lock_guard lock(m_lock);
    *pVal = m_numericEquivalent;
    return com::S_OK;
}

com::HRESULT XDatabase::put_NumericEquivalent(std::int32_t newVal) {
    std::lock_guard lock(m_lock);
    m_numericEquivalent = newVal;
    return com::S_OK;
}

com::HRESULT XDatabase::Query(const QString& bstrQuery, com::Variant* pArray) {
    if (!pArray)
        return com::E_POINTER;
    return operation([&] {
        pArray->clear();
        const std::vector<xml::Node> nodes = m_store.select(bstrQuery);
        if (nodes.empty())
            return;
        com::Variant::DispatchArray records;
        records.reserve(nodes.size());
        for (const xml::Node& n : nodes)
            records.push_back(makeObject(recordFrom(recordOf(n))));
        *pArray = com::Variant(std::move(records));
    });
}

com::HRESULT XDatabase::GetXml(const QString& bstrQuery, QString* pXML) {
    if (!pXML)
        return com::E_POINTER;
    return operation([&] {
        *pXML = QString();
        const std::vector<xml::Node> nodes = m_store.select(bstrQuery);
        if (!nodes.empty())
            *pXML = nodes.front().xml();
    });
}

com::HRESULT XDatabase::ExportToFile(const QString& bstrFile, const QString& bstrXML) {
    return operation([&] {
        // Shown to nobody, but the caller learns that the file was not written.
        QString error;
        if (!files::writeAtomically(bstrFile, bstrXML.toUtf8(), &error))
            com::fail(xml::XML_E_WRITE_FAULT, error);
    });
}

com::HRESULT XDatabase::RemoveItem(const QString& bstrItem, com::VariantBool* pStatus) {
    return operation([&] {
        if (pStatus)
            *pStatus = com::VARIANT_FALSE;
        const std::vector<xml::Node> nodes = m_store.select(bstrItem);
        if (nodes.empty())
            return;
        // Only a record (a child of "root") is removed; anything else leaves the store alone.
        if (!m_store.root().removeChild(nodes.front()))
            return;
        m_store.save();
        if (pStatus)
            *pStatus = com::VARIANT_TRUE;
    });
}

com::HRESULT XDatabase::GetNode(const QString& bstrQuery, IXObject** ppElement) {
    if (!ppElement)
        return com::E_POINTER;
    *ppElement = nullptr;
    return operation([&] {
        const std::vector<xml::Node> nodes = m_store.select(bstrQuery);
        if (!nodes.empty())
            *ppElement = makeObject(recordFrom(recordOf(nodes.front()))).detach();
    });
}

com::HRESULT XDatabase::UpdateNode(const QString& bstrQuery, IXObject* pObj) {
    if (!pObj)
        return com::E_POINTER;
    return operation([&] {
        const std::vector<xml::Node> nodes = m_store.select(bstrQuery);
        // Still success, but a caller can tell that nothing was written.
        if (nodes.empty())
            return com::S_FALSE;
        xml::Element record = recordOf(nodes.front());
        writeRecord(record, readRecord(*pObj));
        m_store.save();
        return com::S_OK;
    });
}

com::HRESULT XDatabase::MarkNotSent() {
    return operation([&] {
        const std::vector<xml::Node> nodes = m_store.select(QStringLiteral("Object"));
        if (nodes.empty())
            return;
        for (const xml::Node& n : nodes)
            n.toElement().setAttribute(u"Sent", u"0");
        m_store.save();
    });
}

com::HRESULT XDatabase::AppendXml(const QString& bstrTarget, com::VariantBool bText) {
    return operation([&] {
        xml::Element root = m_store.root();
        if (root.isNull())
            return;
        xml::Document import;
        bool parsed = false;
        if (bText == com::VARIANT_TRUE) {
            parsed = import.loadXml(QStringView(bstrTarget));
        } else {
            QFile file(bstrTarget);
            if (!file.open(QIODevice::ReadOnly))
                return errorBox(QStringLiteral("undable to open import file!"),
                                QStringLiteral("Error"), ui::Icon::None);
            parsed = import.loadXml(file.readAll());
        }
        if (!parsed) {
            m_lastError =
                xml::parseErrorText(import.parseError().errorCode, import.parseError().reason);
            return errorBox(m_lastError, QStringLiteral("Parse Error"), ui::Icon::Exclamation);
        }
        const xml::Element element = import.documentElement();
        if (element.isNull())
            return errorBox(QStringLiteral("Could not create XML!"), QStringLiteral("Error"),
                            ui::Icon::None);
        root.appendCopy(element);
        m_store.save();
    });
}

} // namespace dv
