#include "XmlStore.h"

#include "platform/component/ComError.h"
#include "platform/files/FileLock.h"
#include "platform/module/Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    pin(-1);
}

com::Expected<void> StoreDocument::open(const QString& folder, const StoreFile& schema,
                                        const StoreFile& store) {
    const QString path = storePath(folder, store.fileName);
    // Another process may be creating the same files or saving the store meanwhile. A
    // folder where no lock file can be made is opened all the same: nothing can be saved
    // there, and the templates are written only when missing.
    files::FileLock lock(storeLockPath(path));
    if (const auto locked = lock.lock(m_lockTimeout);
        !locked && locked.error().code == STORE_E_LOCKED)
        locked.orThrow();
    writeMissingTemplates(folder, schema, store);
    m_path = path;
    return load();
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
    if (!m_doc || stampOfPath(QFile::encodeName(m_path)) == m_stamp)
        return {};
    return load();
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
    lock.lock(m_lockTimeout).orThrow();
    if (const auto loaded = refresh(); !loaded)
        lastError = loaded.error().text;
    if (body())
        save();
}

void StoreDocument::save() {
    document().save(m_path).orThrow();
    // Under the lock nobody else replaces the file: what is there now is this save.
    pin(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
}

} // namespace xml
