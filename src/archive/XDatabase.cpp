#include "XDatabase.h"

#include "platform/component/ComError.h"
#include "platform/files/AtomicFile.h"
#include "platform/ui/OperationUi.h"
#include "platform/xml/XmlStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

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

// From this size on an import is parsed straight into the archive when it can be.
constexpr qsizetype kBulkImport = 64 * 1024;

// Whether name is lit; compares no further than name's end, inlined where strcmp is a call.
template <std::size_t N> bool named(const char* name, const char (&lit)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (name[i] != lit[i])
            return false;
    return true;
}

// A record's attribute texts in one pass over its attributes, the first of each name as
// attribute() would find it; an absent one reads as empty.
struct RecordTexts {
    const char* cypher = nullptr;
    const char* numeric = nullptr;
    const char* sent = nullptr;
    const char* word = nullptr;
    const char* note = nullptr;
    explicit RecordTexts(const pugi::xml_node n) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            const char** field = nullptr;
            switch (name[0]) {
            case 'C':
                field = named(name, "Cypher") ? &cypher : nullptr;
                break;
            case 'N':
                field = named(name, "NumericEquivalent") ? &numeric
                        : named(name, "Note")            ? &note
                                                         : nullptr;
                break;
            case 'S':
                field = named(name, "Sent") ? &sent : nullptr;
                break;
            case 'W':
                field = named(name, "Word") ? &word : nullptr;
                break;
            default:
                break;
            }
            if (field && !*field)
                *field = a.value();
        }
        for (const char** field : {&cypher, &numeric, &sent, &word, &note})
            if (!*field)
                *field = "";
    }
    bool isSent() const {
        return static_cast<std::int16_t>(readClampedNumber(std::string_view(sent))) != 0;
    }
};

// Read from the document's own UTF-8: a query of thousands of records pays one text
// conversion per field, none for the attribute names.
Record recordFrom(const xml::Element& e) {
    const RecordTexts t(e.raw());
    Record r;
    r.cypher = xml::textOfUtf8(t.cypher);
    r.numeric = readClampedNumber(std::string_view(t.numeric));
    r.sent = com::toVariantBool(t.isSent());
    r.word = xml::textOfUtf8(t.word);
    r.note = xml::textOfUtf8(t.note);
    return r;
}

void writeRecord(xml::Element& e, const Record& r) {
    e.setAttribute(u"Cypher", r.cypher);
    e.setAttribute(u"NumericEquivalent", QString::number(r.numeric));
    e.setAttribute(u"Sent", QString::number(r.sent));
    e.setAttribute(u"Word", r.word);
    e.setAttribute(u"Note", r.note);
}

// The attributes of a new record, in the order the archive writes them.
xml::JournalEntry::Attributes recordAttributes(const Record& r) {
    return {{QStringLiteral("Cypher"), r.cypher},
            {QStringLiteral("NumericEquivalent"), QString::number(r.numeric)},
            {QStringLiteral("Sent"), QString::number(r.sent)},
            {QStringLiteral("Word"), r.word},
            {QStringLiteral("Note"), r.note}};
}

// What names one record in a journal line: every attribute but "Sent", which sent marks
// of another process may change before the line is read.
xml::JournalEntry::Attributes identity(const xml::Element& e) {
    xml::JournalEntry::Attributes out;
    for (pugi::xml_attribute a = e.raw().first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.name(), "Sent") != 0)
            out.emplace_back(xml::textOfUtf8(a.name()), xml::textOfUtf8(a.value()));
    return out;
}

bool isRecord(const xml::Element& e) {
    return std::strcmp(e.raw().name(), "Object") == 0;
}

// A record XML can hold: a text with a control character or a lone surrogate would make
// the whole archive unreadable to a conforming parser.
bool isStorable(const Record& r) {
    return xml::isXmlText(r.word) && xml::isXmlText(r.note) && xml::isXmlText(r.cypher);
}

com::ComPtr<IXObject> makeObject(Record r) {
    return com::ComObject<IXObject>::make<XObject>(std::move(r));
}

// The records a query selected, kept as their texts when it ran; each record's object is
// made from them when a caller takes it, so a query of thousands of records pays for the
// objects it is asked for only.
class SelectedRecords final : public com::ObjectSource {
public:
    void add(const RecordTexts& t) {
        Kept k;
        k.at = m_text.size();
        const std::pair<const char*, std::uint32_t*> fields[] = {
            {t.cypher, &k.cypher}, {t.word, &k.word}, {t.note, &k.note}};
        for (const auto& [field, size] : fields) {
            const std::size_t size0 = std::strlen(field);
            // An attribute text is far below 4 GiB; one that is not is refused whole.
            if (size0 > std::numeric_limits<std::uint32_t>::max())
                com::fail(com::E_FAIL, QStringLiteral("A record is too large to query."));
            m_text.append(field, size0);
            *size = std::uint32_t(size0);
        }
        k.numeric = readClampedNumber(std::string_view(t.numeric));
        k.sent = t.isSent();
        m_records.push_back(k);
    }
    std::size_t size() const override { return m_records.size(); }
    com::ComPtr<com::IDispatch> make(std::size_t index) const override {
        const Kept& k = m_records[index];
        const std::string_view text(m_text);
        Record r;
        r.cypher = xml::textOfUtf8(text.substr(k.at, k.cypher));
        r.word = xml::textOfUtf8(text.substr(k.at + k.cypher, k.word));
        r.note = xml::textOfUtf8(text.substr(k.at + k.cypher + k.word, k.note));
        r.numeric = k.numeric;
        r.sent = com::toVariantBool(k.sent);
        return makeObject(std::move(r));
    }

private:
    // Where a record's cypher, word and note follow one another in m_text, and their sizes.
    struct Kept {
        std::size_t at = 0;
        std::uint32_t cypher = 0, word = 0, note = 0;
        std::int32_t numeric = 0;
        bool sent = false;
    };
    std::string m_text;
    std::vector<Kept> m_records;
};

} // namespace

std::int32_t readClampedNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr std::int64_t kLimit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kLimit, value * 10 + (text[i] - '0'));
    value = negative ? -value : std::min(value, kLimit - 1);
    return static_cast<std::int32_t>(value);
}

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

xml::Element XDatabase::recordOf(const xml::Node& node) {
    if (!node.isElement())
        com::fail(com::E_POINTER,
                  QStringLiteral("The query selected something other than a record."));
    return node.toElement();
}

XDatabase::XDatabase() {
    m_store.setDisplayName(QStringLiteral("the archive"));
    m_store.setIndexedAttributes("Word", "NumericEquivalent");
}

com::HRESULT XDatabase::OpenDatabase(const QString& bstrPath) {
    if (QCoreApplication* app = QCoreApplication::instance(); app && !m_quitHook) {
        m_quitHook = std::make_unique<QObject>();
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, m_quitHook.get(), [this] { (void)Compact(); },
            Qt::DirectConnection);
    }
    return m_store.operation(m_lastError, [&] {
        // A store that cannot be loaded opens empty; the reason stays as the last error.
        if (const auto loaded = m_store.open(bstrPath, kSchema, kArchive); !loaded)
            m_lastError = loaded.error().text;
    });
}

com::HRESULT XDatabase::Add(const QString& bstrWord, std::int32_t lEquivalent,
                            com::VariantBool bSent, const QString& bstrCypher,
                            const QString& bstrNote, com::VariantBool* pStatus) {
    if (!pStatus)
        return com::E_POINTER;
    *pStatus = com::VARIANT_FALSE;
    bool added = false;
    const com::HRESULT hr = m_store.change(m_lastError, [&] {
        const Record entry{bstrNote, bstrWord, bSent, lEquivalent, bstrCypher};
        if (!m_store.hasRoot() || visibleLength(bstrWord) > kMaxWordLength || !isStorable(entry))
            return false;
        for (const std::int64_t at : m_store.positionsWithText(bstrWord.toUtf8()))
            if (const xml::Element same = m_store.elementAt(at);
                isRecord(same) && same.attributeOr(u"Cypher") == bstrCypher)
                return false;
        added = m_store
                    .commit({xml::JournalEntry::Kind::Append,
                             m_store.elementCount(),
                             {},
                             recordAttributes(entry),
                             QStringLiteral("Object")})
                    .has_value();
        return false;
    });
    if (hr == com::S_OK && added)
        *pStatus = com::VARIANT_TRUE;
    return hr;
}

com::HRESULT XDatabase::get_CurrentText(QString* pVal) {
    if (!pVal)
        return com::E_POINTER;
    return m_store.operation(m_lastError, [&] { *pVal = m_currentText; });
}

com::HRESULT XDatabase::put_CurrentText(const QString& newVal) {
    return m_store.operation(m_lastError, [&] { m_currentText = newVal; });
}

com::HRESULT XDatabase::get_NumericEquivalent(std::int32_t* pVal) {
    if (!pVal)
        return com::E_POINTER;
    return m_store.operation(m_lastError, [&] { *pVal = m_numericEquivalent; });
}

com::HRESULT XDatabase::put_NumericEquivalent(std::int32_t newVal) {
    return m_store.operation(m_lastError, [&] { m_numericEquivalent = newVal; });
}

com::HRESULT XDatabase::Query(const QString& bstrQuery, com::Variant* pArray) {
    if (!pArray)
        return com::E_POINTER;
    return m_store.read(m_lastError, [&] {
        pArray->clear();
        // Each record's texts are kept while the selection reads it.
        auto records = std::make_shared<SelectedRecords>();
        m_store.selectEach(
            bstrQuery, [&](const xml::Node& n) { records->add(RecordTexts(recordOf(n).raw())); });
        if (records->size() > 0)
            *pArray = com::Variant::fromObjects(std::move(records));
    });
}

com::HRESULT XDatabase::GetXml(const QString& bstrQuery, QString* pXML) {
    if (!pXML)
        return com::E_POINTER;
    return m_store.read(m_lastError, [&] {
        *pXML = QString();
        const std::vector<xml::Node> nodes = m_store.select(bstrQuery);
        if (!nodes.empty())
            *pXML = nodes.front().xml();
    });
}

com::HRESULT XDatabase::ExportToFile(const QString& bstrFile, const QString& bstrXML) {
    return m_store.operation(m_lastError, [&] {
        // A text that no import could read back is not written.
        if (!xml::isXmlText(bstrXML))
            com::fail(com::E_INVALIDARG,
                      QStringLiteral("The text holds a character that XML cannot store."));
        // Shown to nobody, but the caller learns that the file was not written.
        files::writeAtomically(bstrFile, bstrXML.toUtf8()).orThrow();
    });
}

com::HRESULT XDatabase::RemoveItem(const QString& bstrItem, com::VariantBool* pStatus) {
    if (pStatus)
        *pStatus = com::VARIANT_FALSE;
    bool removed = false;
    const com::HRESULT hr = m_store.change(m_lastError, [&] {
        const std::vector<xml::Node> nodes = m_store.select(bstrItem);
        if (nodes.empty())
            return false;
        // Only the first record the query selects goes, even when several match: the
        // pages delete one row at a time and rely on it.
        if (const auto at = m_store.positionOf(nodes.front())) {
            removed = m_store
                          .commit({xml::JournalEntry::Kind::Remove,
                                   *at,
                                   identity(m_store.elementAt(*at)),
                                   {},
                                   {}})
                          .has_value();
            return false;
        }
        // Only a child of "root" is removed; anything else leaves the store alone.
        return removed = m_store.root().removeChild(nodes.front());
    });
    if (hr == com::S_OK && removed && pStatus)
        *pStatus = com::VARIANT_TRUE;
    return hr;
}

com::HRESULT XDatabase::GetNode(const QString& bstrQuery, IXObject** ppElement) {
    if (!ppElement)
        return com::E_POINTER;
    *ppElement = nullptr;
    return m_store.read(m_lastError, [&] {
        const std::vector<xml::Node> nodes = m_store.select(bstrQuery);
        if (!nodes.empty())
            *ppElement = makeObject(recordFrom(recordOf(nodes.front()))).detach();
    });
}

com::HRESULT XDatabase::UpdateNode(const QString& bstrQuery, IXObject* pObj) {
    if (!pObj)
        return com::E_POINTER;
    bool found = false;
    const com::HRESULT hr = m_store.change(m_lastError, [&] {
        const std::vector<xml::Node> nodes = m_store.select(bstrQuery);
        if (nodes.empty())
            return false;
        found = true;
        xml::Element record = recordOf(nodes.front());
        const Record changed = readRecord(*pObj);
        // Checked before the first attribute changes, so a refusal leaves the record whole.
        if (!isStorable(changed))
            com::fail(com::E_INVALIDARG,
                      QStringLiteral("The record holds a character that XML cannot store."));
        if (const auto at = m_store.positionOf(record)) {
            (void)m_store.commit({xml::JournalEntry::Kind::SetAttributes,
                                  *at,
                                  identity(record),
                                  recordAttributes(changed),
                                  {}});
            return false;
        }
        writeRecord(record, changed);
        return true;
    });
    // Still success, but a caller can tell that nothing was written.
    return hr == com::S_OK && !found ? com::S_FALSE : hr;
}

com::HRESULT XDatabase::MarkNotSent() {
    return m_store.change(m_lastError, [&] {
        // One journal line for every record; an archive without records is left alone.
        for (std::int64_t i = 0; i < m_store.elementCount(); ++i)
            if (isRecord(m_store.elementAt(i))) {
                (void)m_store.commit({xml::JournalEntry::Kind::SetEvery,
                                      0,
                                      {},
                                      {{QStringLiteral("Sent"), QStringLiteral("0")}},
                                      QStringLiteral("Object")});
                break;
            }
        return false;
    });
}

com::HRESULT XDatabase::AppendXml(const QString& bstrTarget, com::VariantBool bText) {
    ui::OperationUi ui;
    bool appended = false;
    const com::HRESULT hr = m_store.change(m_lastError, [&] {
        xml::Element root = m_store.root();
        if (root.isNull())
            return false;
        xml::Document import;
        bool parsed = false;
        if (bText == com::VARIANT_TRUE) {
            parsed = import.loadXml(QStringView(bstrTarget));
        } else {
            QFile file(bstrTarget);
            if (!file.open(QIODevice::ReadOnly)) {
                // "undable" is the message users and their scripts have always seen.
                ui.tell({QStringLiteral("undable to open import file!"), QStringLiteral("Error"),
                         ui::Icon::None, 0});
                return false;
            }
            const QByteArray bytes = file.readAll();
            // A bulk import of the plain form is parsed straight into the archive: one
            // parse and no copy of a second document's nodes.
            if (bytes.size() >= kBulkImport && !root.appendPlainDocument(bytes).isNull())
                return appended = true;
            parsed = import.loadXml(bytes);
        }
        if (!parsed) {
            m_lastError =
                xml::parseErrorText(import.parseError().errorCode, import.parseError().reason);
            ui.tell({m_lastError, QStringLiteral("Parse Error"), ui::Icon::Exclamation, 0});
            return false;
        }
        const xml::Element element = import.documentElement();
        if (element.isNull()) {
            ui.tell({QStringLiteral("Could not create XML!"), QStringLiteral("Error"),
                     ui::Icon::None, 0});
            return false;
        }
        appended = true;
        // An element without content (a record) is one journal line like an added word.
        if (!element.raw().first_child()) {
            xml::JournalEntry::Attributes attributes;
            for (pugi::xml_attribute a = element.raw().first_attribute(); a; a = a.next_attribute())
                attributes.emplace_back(xml::textOfUtf8(a.name()), xml::textOfUtf8(a.value()));
            if (m_store.commit({xml::JournalEntry::Kind::Append,
                                m_store.elementCount(),
                                {},
                                std::move(attributes),
                                xml::textOfUtf8(element.raw().name())}))
                return false;
        }
        root.appendCopy(element);
        return true;
    });
    // A refusal is still a success, but the caller learns from the call itself whether the
    // import was taken, whatever other processes add or remove meanwhile.
    return ui.finish(hr == com::S_OK && !appended ? com::S_FALSE : hr);
}

} // namespace dv

namespace dv {

namespace {
// What identifies the record a run sent, as the texts it sent (an absent attribute reads
// as empty); its "Sent" is not part of it, so that applying a mark again changes nothing.
xml::JournalEntry sentMark(const PendingRecord& sent) {
    const Record& r = sent.record;
    return {xml::JournalEntry::Kind::SetAttributes,
            sent.position,
            {{QStringLiteral("Word"), r.word},
             {QStringLiteral("Cypher"), r.cypher},
             {QStringLiteral("Note"), r.note}},
            {{QStringLiteral("Sent"), QStringLiteral("-1")}},
            {}};
}
} // namespace

com::HRESULT XDatabase::PendingRecords(std::vector<PendingRecord>* pRecords) {
    if (!pRecords)
        return com::E_POINTER;
    pRecords->clear();
    return m_store.read(m_lastError, [&] {
        const std::int64_t count = m_store.elementCount();
        // Compared as the document's own UTF-8, so that a large archive costs no text
        // conversion per record.
        for (std::int64_t i = 0; i < count; ++i) {
            const xml::Element e = m_store.elementAt(i);
            const std::string_view name = e.raw().name();
            const size_t colon = name.find(':');
            const pugi::xml_attribute sentFlag = e.raw().attribute("Sent");
            if ((colon == name.npos ? name : name.substr(colon + 1)) == "Object" && sentFlag &&
                std::string_view(sentFlag.value()) == "0")
                pRecords->push_back({recordFrom(e), i});
        }
    });
}

com::HRESULT XDatabase::MarkSent(const PendingRecord& sent) {
    bool marked = false;
    // No refresh for each mark: the sync of its group takes in what other processes did,
    // and applies the marks again to it.
    const com::HRESULT hr = m_store.operation(m_lastError, [&] {
        const auto at = m_store.journal(sentMark(sent));
        marked = at.has_value();
        // The mark stands in memory even when its sync fails; the next sync or whole save
        // takes it along.
        if (m_store.journalDue())
            m_store.syncJournal();
    });
    return hr == com::S_OK && !marked ? com::S_FALSE : hr;
}

com::HRESULT XDatabase::SyncMarks(bool bFold) {
    const com::HRESULT hr = m_store.read(m_lastError, [&] { m_store.flushJournal(); });
    // Once synced the marks are safe in the journal: a fold that fails (the lock is
    // taken, the disk is full) is left to the next change, and its reason to lastError().
    if (com::succeeded(hr) && bFold)
        (void)m_store.read(m_lastError, [&] { m_store.fold(true); });
    return hr;
}

} // namespace dv

namespace dv {

com::HRESULT XDatabase::WalkRecords(const RecordFilter& filter,
                                    const std::function<void(const RecordView&)>& visit) {
    return m_store.read(m_lastError, [&] {
        std::int64_t visited = 0;
        // Whether a record was visited.
        auto visitNode = [&](const pugi::xml_node n, std::int64_t i) {
            if (!named(n.name(), "Object"))
                return false;
            const RecordTexts t(n);
            RecordView v;
            v.sentText = t.sent;
            if (filter.pendingOnly && v.sentText != "0")
                return false;
            v.sent = t.isSent();
            if (filter.unsentOnly && v.sent)
                return false;
            v.word = t.word;
            v.note = t.note;
            v.cypher = t.cypher;
            v.numeric = readClampedNumber(std::string_view(t.numeric));
            v.position = i;
            visit(v);
            return true;
        };
        auto full = [&] { return filter.limit > 0 && visited >= filter.limit; };
        const std::int64_t from = std::max<std::int64_t>(0, filter.fromPosition);
        if (filter.value) {
            std::vector<std::int64_t> places = m_store.positionsWithNumber(*filter.value);
            places.erase(places.begin(), std::lower_bound(places.begin(), places.end(), from));
            // The nodes first, then their memory asked for ahead of each visit.
            std::vector<pugi::xml_node> nodes;
            nodes.reserve(places.size());
            for (const std::int64_t at : places)
                nodes.push_back(m_store.elementAt(at).raw());
            constexpr size_t kAhead = xml::kPrefetchAhead;
            for (size_t k = 0; k < nodes.size() && !full(); ++k) {
                if (k + 2 * kAhead < nodes.size())
                    xml::prefetchNode(nodes[k + 2 * kAhead]);
                if (k + kAhead < nodes.size())
                    xml::prefetchText(nodes[k + kAhead]);
                visited += visitNode(nodes[k], places[k]);
            }
            return;
        }
        const std::int64_t count = m_store.elementCount();
        for (std::int64_t i = from; i < count && !full(); ++i)
            visited += visitNode(m_store.elementAt(i).raw(), i);
    });
}

com::HRESULT XDatabase::RemoveRecordAt(std::int64_t position, std::string_view word,
                                       std::string_view cypher, std::string_view note,
                                       bool* pRemoved) {
    if (!pRemoved)
        return com::E_POINTER;
    *pRemoved = false;
    bool removed = false;
    const com::HRESULT hr = m_store.change(m_lastError, [&] {
        auto text = [](std::string_view t) { return xml::textOfUtf8(t); };
        removed = m_store
                      .commit({xml::JournalEntry::Kind::Remove,
                               position,
                               {{QStringLiteral("Word"), text(word)},
                                {QStringLiteral("Cypher"), text(cypher)},
                                {QStringLiteral("Note"), text(note)}},
                               {},
                               {}},
                              true)
                      .has_value();
        return false;
    });
    *pRemoved = hr == com::S_OK && removed;
    return hr;
}

com::HRESULT XDatabase::Compact() {
    return m_store.read(m_lastError, [&] {
        m_store.flushJournal();
        m_store.fold();
    });
}

} // namespace dv
