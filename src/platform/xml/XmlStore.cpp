#include "XmlStore.h"

#include "platform/component/ComError.h"
#include "platform/files/FileLock.h"
#include "platform/module/Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace xml {

namespace {

void step(const char* name) {
    if (storeStepHook)
        storeStepHook(name);
}

StoreDocument::Stamp stampOf(const struct stat& st) {
    StoreDocument::Stamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

StoreDocument::Stamp stampOfPath(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 ? stampOf(st) : StoreDocument::Stamp();
}

StoreDocument::Stamp stampOfFd(int fd) {
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 ? stampOf(st) : StoreDocument::Stamp();
}

} // namespace

QString parseErrorText(HRESULT code, const QString& reason) {
    return QStringLiteral("Error: \n  HRESULT = 0x%1\n  Error Description: %2\n")
        .arg(static_cast<quint32>(code), 0, 16)
        .arg(reason);
}

QString storePath(const QString& folder, const QString& fileName) {
    return folder + QDir::separator() + fileName;
}

QString storeLockPath(const QString& storePath) {
    return storePath + QStringLiteral(".lock");
}

QString storeJournalPath(const QString& storePath) {
    return storePath + QStringLiteral(".journal");
}

void writeMissingTemplates(const QString& folder, const StoreFile& schema, const StoreFile& store) {
    for (const StoreFile* f : {&schema, &store}) {
        const QString path = storePath(folder, f->fileName);
        // Anything already there, even a folder or a broken link, is left alone.
        // One that cannot be written shows as the load's failure that follows.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            (void)dv::writeTemplate(f->templateType, f->templateId, path);
    }
}

Element findRoot(const Document& doc) {
    for (const Node& n : doc.childNodes())
        if (n.isElement() && n.localName() == QLatin1String("root"))
            return n.toElement();
    return {};
}

StoreDocument::~StoreDocument() {
    if (m_syncing.valid())
        m_syncing.wait();
    pin(-1);
}

com::Expected<void> StoreDocument::open(const QString& folder, const StoreFile& schema,
                                        const StoreFile& store) {
    const QString path = storePath(folder, store.fileName);
    m_path = path;
    m_journal = StoreJournal(storeJournalPath(path));
    if (m_displayName.isEmpty())
        m_displayName = store.fileName;
    m_retry.reset();
    // Loading needs no lock (every save replaces the file whole); only writing missing
    // templates does, since another process may be creating the same files. A folder
    // where no lock file can be made is opened all the same: nothing can be saved there.
    if (!QFileInfo::exists(path) || !QFileInfo::exists(storePath(folder, schema.fileName))) {
        files::FileLock lock(storeLockPath(path));
        if (const auto locked = lock.lock(m_lockTimeout);
            !locked && locked.error().code == STORE_E_LOCKED) {
            m_retry = OpenRequest{folder, schema, store};
            lockOrThrow(lock);
        }
        writeMissingTemplates(folder, schema, store);
    }
    return load();
}

void StoreDocument::retryOpen() {
    if (!m_retry)
        return;
    const OpenRequest request = *m_retry;
    (void)open(request.folder, request.schema, request.store);
}

void StoreDocument::lockOrThrow(files::FileLock& lock) const {
    const auto locked = lock.lock(m_lockTimeout);
    if (!locked && locked.error().code == STORE_E_LOCKED)
        com::fail(STORE_E_LOCKED, QStringLiteral("%1 is being changed by another program; try "
                                                 "again")
                                      .arg(m_displayName));
    locked.orThrow();
}

FileVersion StoreDocument::version() const {
    return {m_stamp.device, m_stamp.inode, m_stamp.size, m_stamp.mtimeNs};
}

void StoreDocument::pin(int fd) {
    if (m_pinned >= 0)
        ::close(m_pinned);
    m_pinned = fd;
    m_stamp = stampOfFd(fd);
}

com::Expected<void> StoreDocument::load() {
    const QByteArray name = QFile::encodeName(m_path);
    // Without the lock a save may replace the file while it is read: read again until the
    // version held open is the one that was read. Saves replace the file by renaming, and
    // the inode held open keeps its number, so an equal stamp means the same version.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        const Stamp before = stampOfFd(fd);
        auto doc = std::make_unique<Document>();
        const bool loaded = doc->load(m_path);
        if (stampOfPath(name) == before || attempt == 5) {
            m_doc = std::move(doc);
            pin(fd);
            m_elementsValid = false;
            // The list and the indexes are built with the load, so that no walk, lookup or
            // change pays for them.
            if (!m_textAttribute.isEmpty() || !m_numberAttribute.isEmpty())
                buildIndexes();
            m_journalAt = {};
            (void)takeJournal(); // from the header: it cannot have shrunk
            // A fold between the check above and the journal's read removed the journal
            // this version needs: read the new file.
            if (attempt < 5 && stampOfPath(name) != before)
                continue;
            // What this process changed and has not synced yet is not in the file: apply it
            // again, wherever its element is now; what no longer has one is dropped.
            std::vector<JournalEntry> kept;
            for (JournalEntry& e : m_unsynced)
                if (const auto at = apply(e, true)) {
                    e.index = *at;
                    kept.push_back(std::move(e));
                }
            m_unsynced = std::move(kept);
            if (loaded)
                return {};
            const ParseError& error = m_doc->parseError();
            return com::Failure{error.errorCode, parseErrorText(error.errorCode, error.reason)};
        }
        if (fd >= 0)
            ::close(fd);
    }
}

com::Expected<void> StoreDocument::refresh() {
    if (!m_doc)
        return {};
    if (stampOfPath(QFile::encodeName(m_path)) != m_stamp)
        return load();
    if (m_journal.movedOn(m_journalAt)) {
        // Folded meanwhile: the journal read may have lost the lines the new file holds.
        if (!takeJournal() || stampOfPath(QFile::encodeName(m_path)) != m_stamp)
            return load();
    }
    return {};
}

bool StoreDocument::takeJournal() {
    step("journal-read");
    StoreJournal::Tail tail = m_journal.read(version(), m_journalAt);
    if (tail.shrank)
        return false;
    // Entries of the file's own journal name their elements exactly.
    for (const JournalEntry& e : tail.entries) {
        const auto at = apply(e, false);
        // What this process has not synced yet follows its element to its new place.
        if (at && e.kind == JournalEntry::Kind::Remove)
            std::erase_if(m_unsynced, [&](JournalEntry& u) {
                // Only a change of the removed element goes; those after it move up one.
                if (u.index == *at && u.kind != JournalEntry::Kind::SetEvery)
                    return true;
                if (u.index > *at)
                    --u.index;
                return false;
            });
    }
    m_journalAt = tail.end;
    // Another process's lines may have set what this process's unsynced marks set; they
    // come after them in the journal, so they win here too.
    if (!tail.entries.empty())
        for (JournalEntry& u : m_unsynced)
            if (const auto at = apply(u, true))
                u.index = *at;
    return true;
}

std::vector<StoreDocument::Slot>& StoreDocument::elements() {
    if (!m_elementsValid || m_nextSeq >= HashIndex::kIdLimit) {
        // A list that is still current is only numbered again: its elements take what was
        // deferred before the list forgets it.
        if (m_elementsValid)
            for (Slot& slot : m_elements)
                materialize(slot);
        // The old list's memory goes too: a store that shrank keeps no room for the old size.
        std::vector<Slot>().swap(m_elements);
        m_byText.clear();
        m_byNumber.clear();
        m_indexed = false;
        m_lastSelected.clear();
        m_deferred.clear(); // they named the elements of the list dropped here
        m_everyGen = 0;
        m_nextSeq = 0;
        if (const Element r = m_doc ? findRoot(*m_doc) : Element(); !r.isNull()) {
            std::size_t count = 0;
            for (pugi::xml_node n = r.raw().first_child(); n; n = n.next_sibling())
                count += n.type() == pugi::node_element;
            m_elements.reserve(count);
            for (pugi::xml_node n = r.raw().first_child(); n; n = n.next_sibling())
                if (n.type() == pugi::node_element)
                    m_elements.push_back({n, m_nextSeq++});
        }
        m_elementsValid = true;
    }
    return m_elements;
}

void StoreDocument::buildIndexes() {
    elements();
    if (m_indexed)
        return;
    m_indexed = true;
    if (!m_textAttribute.isEmpty())
        m_byText.reserve(m_elements.size());
    for (const Slot& slot : m_elements)
        index(slot);
}

namespace {
std::size_t textHash(const char* text) {
    return std::hash<std::string_view>()(std::string_view(text));
}
} // namespace

std::optional<double> StoreDocument::indexedNumber(const Slot& slot) const {
    if (m_numberAttribute.isEmpty())
        return std::nullopt;
    const pugi::xml_attribute a = slot.node.attribute(m_numberAttribute.constData());
    const double n = a ? xpathNumber(a.value()) : std::nan("");
    if (std::isnan(n))
        return std::nullopt;
    return n;
}

void StoreDocument::index(const Slot& slot) {
    if (!m_indexed)
        return;
    if (!m_textAttribute.isEmpty())
        m_byText.insert(textHash(slot.node.attribute(m_textAttribute.constData()).value()),
                        slot.seq);
    const std::optional<double> n = indexedNumber(slot);
    if (!n)
        return;
    const auto seq = std::uint32_t(slot.seq);
    std::vector<std::uint32_t>& seqs = m_byNumber[*n];
    if (seqs.empty() || seqs.back() < seq)
        seqs.push_back(seq);
    else
        seqs.insert(std::lower_bound(seqs.begin(), seqs.end(), seq), seq);
}

void StoreDocument::unindex(const Slot& slot) {
    if (!m_indexed)
        return;
    if (!m_textAttribute.isEmpty())
        m_byText.erase(textHash(slot.node.attribute(m_textAttribute.constData()).value()),
                       slot.seq);
    const std::optional<double> n = indexedNumber(slot);
    if (!n)
        return;
    const auto found = m_byNumber.find(*n);
    if (found == m_byNumber.end())
        return;
    std::vector<std::uint32_t>& seqs = found->second;
    const auto it = std::lower_bound(seqs.begin(), seqs.end(), std::uint32_t(slot.seq));
    if (it != seqs.end() && *it == slot.seq)
        seqs.erase(it);
    if (seqs.empty())
        m_byNumber.erase(found);
}

std::int64_t StoreDocument::positionOfSeq(std::uint64_t seq) {
    const std::vector<Slot>& list = elements();
    // Until an element is removed, each stands at its own seq.
    if (seq < list.size() && list[size_t(seq)].seq == seq)
        return std::int64_t(seq);
    const auto it = std::lower_bound(list.begin(), list.end(), seq,
                                     [](const Slot& s, std::uint64_t v) { return s.seq < v; });
    return it != list.end() && it->seq == seq ? std::int64_t(it - list.begin()) : -1;
}

void StoreDocument::setIndexedAttributes(QByteArray text, QByteArray number) {
    m_textAttribute = std::move(text);
    m_numberAttribute = std::move(number);
    m_elementsValid = false;
}

std::vector<std::int64_t> StoreDocument::positionsWithText(const QByteArray& text) {
    std::vector<std::int64_t> out;
    buildIndexes();
    if (m_textAttribute.isEmpty())
        return out;
    m_byText.forEach(textHash(text.constData()), [&](std::uint64_t seq) {
        const std::int64_t at = positionOfSeq(seq);
        if (at < 0)
            return;
        const pugi::xml_attribute a =
            m_elements[size_t(at)].node.attribute(m_textAttribute.constData());
        if (a && text == a.value())
            out.push_back(at);
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::int64_t> StoreDocument::positionsWithNumber(double number) {
    std::vector<std::int64_t> out;
    buildIndexes();
    const auto found = m_byNumber.find(number);
    if (found == m_byNumber.end())
        return out;
    out.reserve(found->second.size());
    for (const std::uint64_t seq : found->second)
        if (const std::int64_t at = positionOfSeq(seq); at >= 0)
            out.push_back(at);
    return out;
}

std::optional<std::vector<std::int64_t>>
StoreDocument::simpleSelect(QStringView query, const std::function<void(const Node&)>* each) {
    const std::optional<SimpleQuery> q = parseSimpleQuery(query);
    if (!q)
        return std::nullopt;
    // Only a query of every match can hand each on as it is found.
    if (q->nth)
        each = nullptr;
    std::vector<Slot>& list = elements();
    // The candidates from an index when a condition allows, otherwise every element.
    std::optional<std::vector<std::int64_t>> candidates;
    // The condition the candidates already meet, as the index checked it.
    const SimpleQuery::Condition* answered = nullptr;
    for (const SimpleQuery::Condition& c : q->conditions) {
        if (!c.numeric && !c.absentIsEmpty && !m_textAttribute.isEmpty() &&
            c.attribute == m_textAttribute) {
            candidates = positionsWithText(c.text);
            answered = &c;
            break;
        }
        if (c.numeric && !m_numberAttribute.isEmpty() && c.attribute == m_numberAttribute) {
            candidates = positionsWithNumber(c.number);
            answered = &c;
        }
    }
    std::vector<std::int64_t> out;
    auto consider = [&](std::int64_t at) {
        const pugi::xml_node n = list[size_t(at)].node;
        if (std::strcmp(n.name(), q->name.constData()) != 0)
            return;
        materialize(list[size_t(at)]);
        for (const SimpleQuery::Condition& c : q->conditions) {
            if (&c == answered)
                continue;
            const pugi::xml_attribute a = n.attribute(c.attribute.constData());
            if (!meets(a.value(), bool(a), c))
                return;
        }
        if (each)
            (*each)(Node(n));
        else
            out.push_back(at);
    };
    if (candidates) {
        // Candidates spread through the document: their memory is asked for ahead.
        const std::vector<std::int64_t>& places = *candidates;
        for (size_t k = 0; k < places.size(); ++k) {
            if (k + 2 * kPrefetchAhead < places.size())
                prefetchNode(list[size_t(places[k + 2 * kPrefetchAhead])].node);
            if (k + kPrefetchAhead < places.size())
                prefetchText(list[size_t(places[k + kPrefetchAhead])].node);
            consider(places[k]);
        }
    } else
        for (std::int64_t at = 0; at < std::int64_t(list.size()); ++at)
            consider(at);
    if (q->nth) {
        if (*q->nth < 1 || *q->nth > std::int64_t(out.size()))
            out.clear();
        else
            out = {out[size_t(*q->nth - 1)]};
    }
    return out;
}

std::int64_t StoreDocument::elementCount() {
    return std::int64_t(elements().size());
}

Element StoreDocument::elementAt(std::int64_t index) {
    if (index < 0 || index >= elementCount())
        return {};
    Slot& slot = m_elements[size_t(index)];
    materialize(slot);
    return Element(slot.node);
}

std::optional<std::int64_t> StoreDocument::positionOf(const Node& node) {
    const pugi::xml_node n = node.raw();
    const Element r = findRoot(requireDocument());
    if (r.isNull() || node.isNull() || !node.isElement() || n.parent() != r.raw())
        return std::nullopt;
    const std::vector<Slot>& list = elements();
    for (const auto& [selected, at] : m_lastSelected)
        if (selected == n)
            return at;
    for (std::int64_t i = std::int64_t(list.size()) - 1; i >= 0; --i)
        if (list[size_t(i)].node == n)
            return i;
    return std::nullopt;
}

namespace {
bool reads(const Element& e, const JournalEntry::Attributes& attributes) {
    for (const auto& [name, value] : attributes)
        if (e.attributeOr(name) != value)
            return false;
    return true;
}

// A name a save writes back as the same name: a damaged or edited journal must not make
// the store file unreadable.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || !isXmlText(name) || name[0].isDigit() || name[0] == u'-' ||
        name[0] == u'.')
        return false;
    for (const QChar c : name)
        if (c.isSpace() || QStringView(u"<>&\"'=/!?;,()[]{}").contains(c))
            return false;
    return true;
}
} // namespace

std::optional<std::int64_t> StoreDocument::apply(const JournalEntry& entry, bool search) {
    for (const auto& [name, value] : entry.assign)
        if (!isPlainName(name) || !isXmlText(value))
            return std::nullopt;
    using Kind = JournalEntry::Kind;
    std::vector<Slot>& list = elements();
    m_lastSelected.clear();
    auto touchesIndex = [&] {
        for (const auto& [name, value] : entry.assign)
            if ((!m_textAttribute.isEmpty() && name.toUtf8() == m_textAttribute) ||
                (!m_numberAttribute.isEmpty() && name.toUtf8() == m_numberAttribute))
                return true;
        return false;
    };
    auto assign = [&](const Slot& slot, bool reindex) {
        if (reindex)
            unindex(slot);
        Element e(slot.node);
        for (const auto& [name, value] : entry.assign)
            e.setAttribute(name, value);
        if (reindex)
            index(slot);
    };
    if (entry.kind == Kind::Append) {
        Element r = findRoot(requireDocument());
        if (r.isNull() || entry.index != std::int64_t(list.size()) || !isPlainName(entry.name))
            return std::nullopt;
        pugi::xml_node n = r.raw().append_child(entry.name.toUtf8().constData());
        for (const auto& [name, value] : entry.assign)
            n.append_attribute(name.toUtf8().constData()).set_value(value.toUtf8().constData());
        // Deferred changes came before it: it has taken them.
        list.push_back({n, m_nextSeq++, m_everyGen});
        index(list.back());
        return entry.index;
    }
    if (entry.kind == Kind::SetEvery) {
        QByteArray name = entry.name.toUtf8();
        const bool reindex = touchesIndex();
        // Every element of a large store: the texts are made UTF-8 once, and a value that
        // is already set is left alone.
        std::vector<std::pair<QByteArray, QByteArray>> utf8;
        for (const auto& [n, v] : entry.assign)
            utf8.emplace_back(n.toUtf8(), v.toUtf8());
        if (!reindex) {
            defer(std::move(name), std::move(utf8));
            return 0;
        }
        // The index must follow at once: written now, after what was deferred before.
        materializeAll();
        for (const Slot& slot : list) {
            if (std::strcmp(slot.node.name(), name.constData()) != 0)
                continue;
            if (reindex)
                unindex(slot);
            pugi::xml_node node = slot.node;
            for (const auto& [n, v] : utf8) {
                pugi::xml_attribute a = node.attribute(n.constData());
                if (!a)
                    a = node.append_attribute(n.constData());
                if (std::strcmp(a.value(), v.constData()) != 0)
                    a.set_value(v.constData());
            }
            if (reindex)
                index(slot);
        }
        return 0;
    }
    std::optional<std::int64_t> at;
    if (entry.index >= 0 && entry.index < std::int64_t(list.size()) &&
        reads(elementAt(entry.index), entry.expect))
        at = entry.index;
    for (std::int64_t i = 0; search && !at && i < std::int64_t(list.size()); ++i) {
        const Element e = elementAt(i);
        if (reads(e, entry.expect) && (entry.kind == Kind::Remove || !reads(e, entry.assign)))
            at = i;
    }
    if (!at)
        return std::nullopt;
    if (entry.kind == Kind::Remove) {
        const Slot slot = list[size_t(*at)];
        unindex(slot);
        list.erase(list.begin() + *at);
        findRoot(requireDocument()).raw().remove_child(slot.node);
        return at;
    }
    assign(list[size_t(*at)], touchesIndex());
    return at;
}

std::optional<std::int64_t> StoreDocument::journal(JournalEntry entry) {
    requireDocument();
    const auto at = apply(entry, true);
    if (!at)
        return std::nullopt;
    entry.index = *at;
    if (m_unsynced.empty())
        m_unsyncedSince = std::chrono::steady_clock::now();
    m_unsynced.push_back(std::move(entry));
    return at;
}

bool StoreDocument::journalDue() const {
    return !m_unsynced.empty() &&
           (m_unsynced.size() >= size_t(kJournalGroup) ||
            std::chrono::steady_clock::now() - m_unsyncedSince >= kJournalGroupAge);
}

void StoreDocument::waitForSync() {
    if (!m_syncing.valid())
        return;
    if (const int error = m_syncing.get(); error != 0)
        com::fail(com::E_WRITE_FAULT,
                  QStringLiteral("Cannot sync the journal %1: %2")
                      .arg(m_journal.path(), QString::fromLocal8Bit(std::strerror(error))));
}

void StoreDocument::syncJournal() {
    if (m_unsynced.empty())
        return;
    // One group syncing at a time bounds what a crash of the machine can take.
    waitForSync();
    files::FileLock lock(storeLockPath(m_path));
    lockOrThrow(lock);
    // Another process may have saved the store or added to the journal meanwhile; what
    // is kept here is applied again to what it saved.
    (void)refresh();
    if (m_unsynced.empty())
        return;
    const StoreJournal::Appended appended = m_journal.append(version(), m_unsynced).orThrow();
    m_journalAt = appended.end;
    m_unsynced.clear();
    // Written, the group survives a kill of this process; the disk's own latency is paid
    // while the caller goes on (the next request of an upload).
    m_syncing = std::async(std::launch::async, [fd = appended.fd] {
        const int error = ::fdatasync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return error;
    });
}

void StoreDocument::flushJournal() {
    syncJournal();
    waitForSync();
}

void StoreDocument::fold(bool onlyWhenLarge) {
    requireDocument();
    const QFileInfo journal(m_journal.path());
    if (m_unsynced.empty() && !journal.exists())
        return;
    if (onlyWhenLarge && m_unsynced.empty() && journal.size() * kFoldShare < m_stamp.size)
        return;
    files::FileLock lock(storeLockPath(m_path));
    lockOrThrow(lock);
    (void)refresh();
    save();
}

Document& StoreDocument::requireDocument() {
    if (!m_doc)
        com::fail(com::E_POINTER, QStringLiteral("The store has not been opened."));
    return *m_doc;
}

Document& StoreDocument::document() {
    requireDocument();
    materializeAll();
    return *m_doc;
}

void StoreDocument::defer(QByteArray name, std::vector<std::pair<QByteArray, QByteArray>> assign) {
    if (m_everyGen == kMaxEveryGen) {
        materializeAll();
        for (Slot& slot : m_elements)
            slot.taken = 0;
        m_everyGen = 0;
    }
    // A change of the same attributes of the same elements supersedes the last one: an
    // element that has not taken that one needs only this one, so repeated marks do not
    // pile up.
    if (!m_deferred.empty()) {
        Deferred& last = m_deferred.back();
        const auto sameNames = [&] {
            if (last.name != name || last.assign.size() != assign.size())
                return false;
            for (size_t i = 0; i < assign.size(); ++i)
                if (last.assign[i].first != assign[i].first)
                    return false;
            return true;
        };
        if (sameNames()) {
            last.assign = std::move(assign);
            last.gen = ++m_everyGen;
            return;
        }
    }
    m_deferred.push_back({++m_everyGen, std::move(name), std::move(assign)});
}

void StoreDocument::catchUp(Slot& slot) {
    pugi::xml_node node = slot.node;
    for (const Deferred& d : m_deferred) {
        if (d.gen <= slot.taken || std::strcmp(node.name(), d.name.constData()) != 0)
            continue;
        for (const auto& [n, v] : d.assign) {
            pugi::xml_attribute a = node.attribute(n.constData());
            if (!a)
                a = node.append_attribute(n.constData());
            if (std::strcmp(a.value(), v.constData()) != 0)
                a.set_value(v.constData());
        }
    }
    slot.taken = m_everyGen;
}

void StoreDocument::materializeAll() {
    if (m_deferred.empty())
        return;
    for (Slot& slot : elements())
        materialize(slot);
    m_deferred.clear();
}

void StoreDocument::selectEach(const QString& query,
                               const std::function<void(const Node&)>& visit) {
    if (findRoot(requireDocument()).isNull())
        return;
    if (const auto q = parseSimpleQuery(query); q && !q->nth) {
        (void)simpleSelect(query, &visit);
        return;
    }
    for (const Node& n : select(query))
        visit(n);
}

std::vector<Node> StoreDocument::select(const QString& query) {
    Element r = findRoot(requireDocument());
    if (r.isNull())
        return {};
    if (const auto places = simpleSelect(query)) {
        std::vector<Node> nodes;
        nodes.reserve(places->size());
        m_lastSelected.clear();
        for (const std::int64_t at : *places) {
            nodes.emplace_back(m_elements[size_t(at)].node);
            if (m_lastSelected.size() < 16)
                m_lastSelected.emplace_back(m_elements[size_t(at)].node, at);
        }
        return nodes;
    }
    // The XPath engine reads the document as it stands.
    materializeAll();
    return r.selectNodes(query).orThrow();
}

void StoreDocument::lockedChange(QString& lastError, const std::function<bool()>& body) {
    requireDocument();
    files::FileLock lock(storeLockPath(m_path));
    // Fails the change with nothing done: STORE_E_LOCKED, or XML_E_WRITE_FAULT.
    lockOrThrow(lock);
    if (const auto loaded = refresh(); !loaded)
        lastError = loaded.error().text;
    m_committed.clear();
    m_inChange = true;
    bool changed = false;
    try {
        changed = body();
    } catch (...) {
        // What the body applied before it failed is not kept: the document goes back to
        // what the file and its journal hold.
        m_inChange = false;
        if (!m_committed.empty()) {
            m_committed.clear();
            (void)load();
        }
        throw;
    }
    m_inChange = false;
    if (changed) {
        // The body may have added or removed elements anywhere; the list goes, so what
        // it deferred is written first.
        materializeAll();
        m_elementsValid = false;
        m_committed.clear();
        if (auto saved = trySave(); !saved) {
            // Undone as a failed journal write is: kept in memory only, the change would
            // shift the places this process's later journal lines name.
            (void)load();
            saved.orThrow();
        }
        return;
    }
    if (m_committed.empty())
        return;
    writeCommitted();
    // The change is safe in the journal; a fold that fails now is left to a later one.
    if (journalSize() * kFoldShare >= m_stamp.size)
        (void)trySave();
}

void StoreDocument::writeCommitted() {
    // Marks kept from before go first: they were applied before this change.
    waitForSync();
    std::vector<JournalEntry> batch = std::move(m_unsynced);
    m_unsynced.clear();
    batch.insert(batch.end(), std::make_move_iterator(m_committed.begin()),
                 std::make_move_iterator(m_committed.end()));
    const std::size_t marks = batch.size() - m_committed.size();
    m_committed.clear();
    auto appended = m_journal.append(version(), batch);
    if (!appended) {
        // Nothing of this change reached the journal: undo it, keep the marks.
        batch.resize(marks);
        m_unsynced = std::move(batch);
        (void)load();
        appended.orThrow();
    }
    m_journalAt = appended->end;
    step("journal-written");
    const int error = ::fdatasync(appended->fd) == 0 ? 0 : errno;
    ::close(appended->fd);
    step("journal-synced");
    // Written, the change survives this process but perhaps not the machine: say so.
    if (error != 0)
        com::fail(com::E_WRITE_FAULT,
                  QStringLiteral("Cannot sync the journal %1: %2")
                      .arg(m_journal.path(), QString::fromLocal8Bit(std::strerror(error))));
}

std::optional<std::int64_t> StoreDocument::commit(JournalEntry entry, bool search) {
    if (!m_inChange)
        com::fail(com::E_FAIL, QStringLiteral("A change was made outside change()."));
    const auto at = apply(entry, search);
    if (!at)
        return std::nullopt;
    if (entry.kind != JournalEntry::Kind::SetEvery)
        entry.index = *at;
    m_committed.push_back(std::move(entry));
    return at;
}

void StoreDocument::save() {
    trySave().orThrow();
}

com::Expected<void> StoreDocument::trySave() {
    // The whole save supersedes the journal, synced or not.
    if (m_syncing.valid())
        (void)m_syncing.get();
    if (auto saved = document().save(m_path); !saved)
        return saved;
    step("file-saved");
    // Under the lock nobody else replaces the file: what is there now is this save.
    pin(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
    // The journal is folded in; removed only after the new file is in place, so that a
    // crash between the two leaves a journal of the old version, which readers ignore.
    m_journal.remove();
    step("journal-removed");
    m_journalAt = {};
    m_unsynced.clear();
    return {};
}

} // namespace xml
