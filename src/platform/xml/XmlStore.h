#pragma once

#include "StoreJournal.h"
#include "XmlDocument.h"
#include "platform/component/ComError.h"
#include "platform/component/Expected.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace files {
class FileLock;
}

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

// Journalled changes are synced to the disk in groups: a crash loses at most this many,
// and none kept longer than the age below once the next change comes.
inline constexpr int kJournalGroup = 256;
inline constexpr std::chrono::milliseconds kJournalGroupAge{200};

// The parser's failure as the stores keep it in their last error.
QString parseErrorText(HRESULT code, const QString& reason);

// folder joined with a file name by the platform's separator.
QString storePath(const QString& folder, const QString& fileName);

// The lock file that every process takes before it changes the store at storePath.
QString storeLockPath(const QString& storePath);
// The change journal beside the store at storePath.
QString storeJournalPath(const QString& storePath);

// Writes each missing file of a store from its template, the schema first; an existing
// file is never touched.
void writeMissingTemplates(const QString& folder, const StoreFile& schema, const StoreFile& store);

// The first top-level element whose local name is "root"; null when there is none.
Element findRoot(const Document& doc);

// A store's document and file, shared by every process that opens the same file. Each
// operation runs alone among the process's threads (operation); a change also runs alone
// among processes, under the store's lock file, and starts from the file as it is on disk
// now (change); a read takes no lock and first takes in what another process saved
// (read). Failures inside are thrown as com::ComError and turned into the status by the
// boundary guard.
//
// Small frequent changes can go through the store's change journal instead of a whole
// save (journal): each is applied at once in memory, appended to the journal file beside
// the store in synced groups, applied by every reader that refreshes, and folded into the
// store file by the next whole save (a change, or fold()). The store file itself never
// changes format, and a reader always sees the file plus a prefix of its journal.
//
// No operation may show UI: a message box or dialog runs a nested event loop that can call
// the store again, so stores show theirs after the operation has returned.
class StoreDocument {
public:
    StoreDocument() = default;
    ~StoreDocument();
    StoreDocument(const StoreDocument&) = delete;
    StoreDocument& operator=(const StoreDocument&) = delete;

    // Opens the store in folder: writes the missing files from their templates (under the
    // lock), then loads the document. A load failure leaves the store open with an empty
    // document and is returned (its text as parseErrorText gives it). When files are
    // missing and the lock stays taken past the lock timeout, it throws STORE_E_LOCKED and
    // the open is tried again by the next read or change.
    com::Expected<void> open(const QString& folder, const StoreFile& schema,
                             const StoreFile& store);

    // Runs body alone among the process's threads, inside the boundary guard.
    template <class F> com::HRESULT operation(QString& lastError, F&& body);
    // operation() on the document as the file and its journal hold it now.
    template <class F> com::HRESULT read(QString& lastError, F&& body);
    // operation() under the store's lock, on the document as the file holds it now; the
    // document is saved when body returns true. When the lock stays taken past the lock
    // timeout the operation fails with STORE_E_LOCKED before body runs.
    template <class F> com::HRESULT change(QString& lastError, F&& body);

    // Reloads the document when the file is not the version it was loaded from (another
    // process saved it), and takes in what was added to its journal; returns the load's
    // failure, as open() does. The stores call it through read() and change(), which keep
    // a failure's text as the last error.
    com::Expected<void> refresh();

    // The rest runs inside operation().
    // The element children of "root" by position, as journal entries count them.
    std::int64_t elementCount();
    Element elementAt(std::int64_t index);
    // Applies entry to the document now and keeps it for the journal; when the element at
    // its index no longer matches, the first element that matches and still lacks the
    // change takes it. Returns the index changed, or nothing when no element matches.
    std::optional<std::int64_t> journal(JournalEntry entry);
    // Whether the changes kept since the last sync make a group that is due.
    bool journalDue() const;
    // Appends the changes kept since the last sync to the journal under the lock and
    // starts syncing them to the disk while the caller goes on; at most one group is
    // syncing at a time. Throws when the lock or the disk refuses (the changes stay kept),
    // or when the previous group's sync failed.
    void syncJournal();
    // syncJournal(), then waits until the journal is on the disk.
    void flushJournal();
    // Saves the whole document under the lock when the journal holds anything, and
    // removes the journal; with `onlyWhenLarge`, only once the journal has grown to a
    // quarter of the store file, so that a short run does not pay a whole save of a large
    // store while readers still take in its journal at little cost.
    void fold(bool onlyWhenLarge = false);

    // The document; E_POINTER before the first open.
    Document& document();
    // What query selects relative to "root"; nothing when there is no "root".
    std::vector<Node> select(const QString& query);
    // The document's "root", null when there is none.
    Element root() { return findRoot(document()); }

    const QString& path() const { return m_path; }
    void setLockTimeout(std::chrono::milliseconds timeout) { m_lockTimeout = timeout; }
    // What messages call the store ("the archive"); its file name by default.
    void setDisplayName(QString name) { m_displayName = std::move(name); }

    // What tells one version of the file from another (stat of the file); the loaded
    // version is kept open, so its inode number cannot be reused by a later version.
    struct Stamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, mtimeNs = 0, ctimeNs = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

private:
    struct OpenRequest {
        QString folder;
        StoreFile schema, store;
    };

    // Loads the file and its journal, and records which version was read.
    com::Expected<void> load();
    // Applies what the journal holds past the position taken in so far.
    void takeJournal();
    // entry applied to the document; see journal().
    std::optional<std::int64_t> apply(const JournalEntry& entry, bool search);
    // Takes the lock, or throws STORE_E_LOCKED saying that another program changes the store.
    void lockOrThrow(files::FileLock& lock) const;
    // Opens again after an open that could not take the lock.
    void retryOpen();
    FileVersion version() const;
    // Waits for the group being synced; throws when its sync failed.
    void waitForSync();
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
    QString m_displayName;
    std::optional<OpenRequest> m_retry;
    StoreJournal m_journal;
    // How far the document has taken in the journal.
    StoreJournal::Position m_journalAt;
    // Changes applied in memory and not yet in the journal file, oldest first.
    std::vector<JournalEntry> m_unsynced;
    std::chrono::steady_clock::time_point m_unsyncedSince;
    // The sync of the last group appended: 0, or the error it met.
    std::future<int> m_syncing;
    // root's element children by position; rebuilt after a load or a change.
    std::vector<pugi::xml_node> m_elements;
    bool m_elementsValid = false;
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
        retryOpen();
        if (const auto loaded = refresh(); !loaded)
            lastError = loaded.error().text;
        return body();
    });
}

template <class F> com::HRESULT StoreDocument::change(QString& lastError, F&& body) {
    return operation(lastError, [&] {
        retryOpen();
        lockedChange(lastError, std::forward<F>(body));
    });
}

} // namespace xml
