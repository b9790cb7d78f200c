#pragma once

#include "XmlDocument.h"
#include "platform/component/ComError.h"
#include "platform/component/Expected.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace xml {

// A store file in a folder, created from a library template when it is missing.
struct StoreFile {
    QString fileName;
    QString templateType;
    int templateId;
};

// A change that could not get the store's lock in time: another process kept it.
inline constexpr HRESULT STORE_E_LOCKED = com::E_LOCK_VIOLATION;
// A store called again from inside one of its own operations on the same thread.
inline constexpr HRESULT STORE_E_REENTERED = com::E_FAIL;

// How long a change waits for another process's lock before it fails.
inline constexpr std::chrono::milliseconds kDefaultLockTimeout{10000};

// The parser's failure as the stores keep it in their last error.
QString parseErrorText(HRESULT code, const QString& reason);

// folder joined with a file name by the platform's separator.
QString storePath(const QString& folder, const QString& fileName);

// The lock file that every process takes before it changes the store at storePath.
QString storeLockPath(const QString& storePath);

// Writes each missing file of a store from its template, the schema first; an existing
// file is never touched.
void writeMissingTemplates(const QString& folder, const StoreFile& schema, const StoreFile& store);

// The first top-level element whose local name is "root"; null when there is none.
Element findRoot(const Document& doc);

// A store's document and file, shared by every process that opens the same file. Each
// operation runs alone among the process's threads (operation); a change also runs alone
// among processes, under the store's lock file, and starts from the file as it is on disk
// now (change); a read first takes in what another process saved (read). Failures inside
// are thrown as com::ComError and turned into the status by the boundary guard.
//
// No operation may show UI: a message box or dialog runs a nested event loop that can call
// the store again, so stores show theirs after the operation has returned.
class StoreDocument {
public:
    StoreDocument() = default;
    ~StoreDocument();
    StoreDocument(const StoreDocument&) = delete;
    StoreDocument& operator=(const StoreDocument&) = delete;

    // Opens the store in folder under its lock: writes the missing files from their
    // templates, then loads the document. A load failure leaves the store open with an
    // empty document and is returned (its text as parseErrorText gives it); a lock that
    // stays taken past the lock timeout throws STORE_E_LOCKED.
    com::Expected<void> open(const QString& folder, const StoreFile& schema,
                             const StoreFile& store);

    // Runs body alone among the process's threads, inside the boundary guard.
    template <class F> com::HRESULT operation(QString& lastError, F&& body);
    // operation() on the document as the file holds it now.
    template <class F> com::HRESULT read(QString& lastError, F&& body);
    // operation() under the store's lock, on the document as the file holds it now; the
    // document is saved when body returns true. When the lock stays taken past the lock
    // timeout the operation fails with STORE_E_LOCKED before body runs.
    template <class F> com::HRESULT change(QString& lastError, F&& body);

    // Reloads the document when the file is not the version it was loaded from (another
    // process saved it); returns the load's failure, as open() does. The stores call it
    // through read() and change(), which keep a failure's text as the last error.
    com::Expected<void> refresh();

    // The document; E_POINTER before the first open.
    Document& document();
    // What query selects relative to "root"; nothing when there is no "root".
    std::vector<Node> select(const QString& query);
    // The document's "root", null when there is none.
    Element root() { return findRoot(document()); }

    const QString& path() const { return m_path; }
    void setLockTimeout(std::chrono::milliseconds timeout) { m_lockTimeout = timeout; }

    // What tells one version of the file from another (stat of the file); the loaded
    // version is kept open, so its inode number cannot be reused by a later version.
    struct Stamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

private:
    // Loads the file and records which version was read.
    com::Expected<void> load();
    // Writes the whole document to the store file; the caller holds the lock.
    void save();
    // Keeps fd (or none) as the loaded version.
    void pin(int fd);
    // The body of change() between taking and releasing the lock.
    void lockedChange(QString& lastError, const std::function<bool()>& body);

    std::unique_ptr<Document> m_doc;
    QString m_path;
    Stamp m_stamp;
    int m_pinned = -1;
    std::chrono::milliseconds m_lockTimeout = kDefaultLockTimeout;
    // Serialises the process's threads; not recursive, since nothing inside an operation
    // calls back into it (see above), and a re-entry is refused instead.
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner;
};

template <class F> com::HRESULT StoreDocument::operation(QString& lastError, F&& body) {
    if (m_owner.load() == std::this_thread::get_id()) {
        lastError = QStringLiteral("The store was called again from inside one of its "
                                   "operations.");
        return STORE_E_REENTERED;
    }
    std::lock_guard lock(m_mutex);
    m_owner = std::this_thread::get_id();
    const com::HRESULT hr = com::guard(lastError, std::forward<F>(body));
    m_owner = std::thread::id();
    return hr;
}

template <class F> com::HRESULT StoreDocument::read(QString& lastError, F&& body) {
    return operation(lastError, [&] {
        if (const auto loaded = refresh(); !loaded)
            lastError = loaded.error().text;
        return body();
    });
}

template <class F> com::HRESULT StoreDocument::change(QString& lastError, F&& body) {
    return operation(lastError, [&] { lockedChange(lastError, std::forward<F>(body)); });
}

} // namespace xml
