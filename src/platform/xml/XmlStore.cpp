#include "XmlStore.h"

#include "platform/component/ComError.h"
#include "platform/files/FileLock.h"
#include "platform/module/Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xml {

namespace {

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
            m_journalAt = {};
            takeJournal();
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
    if (m_journal.movedOn(m_journalAt))
        takeJournal();
    return {};
}

void StoreDocument::takeJournal() {
    StoreJournal::Tail tail = m_journal.read(version(), m_journalAt);
    // Entries of the file's own journal name their elements exactly.
    for (const JournalEntry& e : tail.entries)
        (void)apply(e, false);
    m_journalAt = tail.end;
}

std::int64_t StoreDocument::elementCount() {
    if (!m_elementsValid) {
        m_elements.clear();
        if (const Element r = root(); !r.isNull())
            for (pugi::xml_node n = r.raw().first_child(); n; n = n.next_sibling())
                if (n.type() == pugi::node_element)
                    m_elements.push_back(n);
        m_elementsValid = true;
    }
    return std::int64_t(m_elements.size());
}

Element StoreDocument::elementAt(std::int64_t index) {
    if (index < 0 || index >= elementCount())
        return {};
    return Element(m_elements[size_t(index)]);
}

namespace {
bool reads(const Element& e, const JournalEntry::Attributes& attributes) {
    for (const auto& [name, value] : attributes)
        if (e.attributeOr(name) != value)
            return false;
    return true;
}
} // namespace

std::optional<std::int64_t> StoreDocument::apply(const JournalEntry& entry, bool search) {
    // A damaged or edited journal must not make the store unreadable.
    for (const auto& [name, value] : entry.assign)
        if (name.isEmpty() || !isXmlText(name) || !isXmlText(value))
            return std::nullopt;
    std::optional<std::int64_t> at;
    if (reads(elementAt(entry.index), entry.expect))
        at = entry.index;
    for (std::int64_t i = 0; search && !at && i < elementCount(); ++i) {
        const Element e = elementAt(i);
        if (reads(e, entry.expect) && !reads(e, entry.assign))
            at = i;
    }
    if (!at)
        return std::nullopt;
    Element e = elementAt(*at);
    for (const auto& [name, value] : entry.assign)
        e.setAttribute(name, value);
    return at;
}

std::optional<std::int64_t> StoreDocument::journal(JournalEntry entry) {
    document();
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
    document();
    const QFileInfo journal(m_journal.path());
    if (m_unsynced.empty() && !journal.exists())
        return;
    if (onlyWhenLarge && m_unsynced.empty() && journal.size() * 4 < m_stamp.size)
        return;
    files::FileLock lock(storeLockPath(m_path));
    lockOrThrow(lock);
    (void)refresh();
    save();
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

void StoreDocument::lockedChange(QString& lastError, const std::function<bool()>& body) {
    document();
    files::FileLock lock(storeLockPath(m_path));
    // Fails the change with nothing done: STORE_E_LOCKED, or XML_E_WRITE_FAULT.
    lockOrThrow(lock);
    if (const auto loaded = refresh(); !loaded)
        lastError = loaded.error().text;
    const bool changed = body();
    // The body may have added or removed elements.
    m_elementsValid = false;
    if (changed)
        save();
}

void StoreDocument::save() {
    // The whole save supersedes the journal, synced or not.
    if (m_syncing.valid())
        (void)m_syncing.get();
    document().save(m_path).orThrow();
    // Under the lock nobody else replaces the file: what is there now is this save.
    pin(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
    // The journal is folded in; removed only after the new file is in place, so that a
    // crash between the two leaves a journal of the old version, which readers ignore.
    m_journal.remove();
    m_journalAt = {};
    m_unsynced.clear();
}

} // namespace xml
