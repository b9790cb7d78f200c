#pragma once

#include "StoreJournal.h"
#include "StoreQuery.h"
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
#include <unordered_map>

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
// A change folds the journal into the store file once the journal holds this share of the
// store file's size (a quarter): readers apply a short journal at little cost, and a whole
// save of a large store is paid once in many changes.
inline constexpr int kFoldShare = 4;

// Called with a step's name at each step of a journalled change and of a fold
// ("journal-written", "journal-synced", "file-saved", "journal-removed"), and where a
// reader is about to read the journal ("journal-read"); null but in the tests (the crash
// tests' driver ends itself there).
inline void (*storeStepHook)(const char* step) = nullptr;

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

// Start reading an element ahead of its use, in two steps some elements apart: the node
// (its attributes follow it as the parser lays them out, and the cache's own prefetch takes
// the rest), then, once the node is in the cache, the text it points to. A walk of records
// spread through a large document otherwise waits on the memory for each.
inline void prefetchNode(const pugi::xml_node node) {
    const char* at = reinterpret_cast<const char*>(node.internal_object());
    for (int line = 0; line < 5; ++line)
        __builtin_prefetch(at + 64 * line);
}
inline void prefetchText(const pugi::xml_node node) {
    const char* at = node.name();
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
}
// How many elements ahead of its use a walk asks for an element's text; its node twice as far.
inline constexpr std::size_t kPrefetchAhead = 8;

// A store's document and file, shared by every process that opens the same file. Each
// operation runs alone among the process's threads (operation); a change also runs alone
// among processes, under the store's lock file, and starts from the file as it is on disk
// now (change); a read takes no lock and first takes in what another process saved
// (read). Failures inside are thrown as com::ComError and turned into the status by the
// boundary guard.
//
// Changes go through the store's change journal instead of a whole save: a change made with
// commit() is applied in memory, appended to the journal file beside the store and synced
// before change() returns; sent marks (journal()) are appended in synced groups. Every
// reader that refreshes applies the journal, and a whole save (a change whose body asks
// for one, a journal past kFoldShare of the store, fold()) folds it into the store file.
// The store file itself never changes format, and a reader always sees the file plus a
// prefix of its journal.
//
// root's element children are kept in a list by position, with an index of the elements
// by the text of one attribute and by the number of another (setIndexedAttributes), kept
// on load and on each change; select() answers the simple query forms from them.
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
    // document is saved whole when body returns true (a body that returns false has left
    // the document alone, or changed it only through commit()). When the lock stays taken
    // past the lock timeout the operation fails with STORE_E_LOCKED before body runs.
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
    // Inside change() only: applies entry to the document now (search: as journal() does)
    // and writes it to the journal, synced, before change() returns; a failure there undoes
    // it. Returns the index changed, or nothing when the entry does not apply.
    std::optional<std::int64_t> commit(JournalEntry entry, bool search = false);
    // The element's place among root's element children; nothing when it is not one.
    std::optional<std::int64_t> positionOf(const Node& node);
    // Which attributes the element index keys: `text` by its exact text (an absent one as
    // the empty text), `number` by its XPath number. Set before open().
    void setIndexedAttributes(QByteArray text, QByteArray number);
    // The places of root's element children whose indexed text attribute is present and
    // exactly `text`, or whose indexed number attribute reads as `number`, in order.
    std::vector<std::int64_t> positionsWithText(const QByteArray& text);
    std::vector<std::int64_t> positionsWithNumber(double number);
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
    // kFoldShare of the store file, so that a short run does not pay a whole save of a large
    // store while readers still take in its journal at little cost.
    void fold(bool onlyWhenLarge = false);
    // The journal's size in bytes as this process last read or wrote it.
    std::int64_t journalSize() const { return m_journalAt.offset; }

    // The document, with every deferred "every" change applied (a pass over the elements
    // after a MarkNotSent-like change); E_POINTER before the first open.
    Document& document();
    // What query selects relative to "root"; nothing when there is no "root".
    std::vector<Node> select(const QString& query);
    // What select() selects, handed to visit in order as the walk finds it, so that a caller
    // that reads each node once reads it while it is in the cache. visit must not change
    // the store.
    void selectEach(const QString& query, const std::function<void(const Node&)>& visit);
    // The document's "root", null when there is none; as document(), for callers that may
    // read any node.
    Element root() { return findRoot(document()); }
    // Whether the document has a "root"; costs no pass over the elements.
    bool hasRoot() { return !findRoot(requireDocument()).isNull(); }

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
    // Applies what the journal holds past the position taken in so far; false, and nothing
    // applied, when the journal shrank below that position (load again).
    bool takeJournal();
    // One of root's element children, in the order of the list, with the number that keys
    // it in the indexes (it only grows, so the list is sorted by it).
    struct Slot {
        pugi::xml_node node;
        // 44 bits: far more elements than one load and its appends can make.
        std::uint64_t seq : 44 = 0;
        // How many of the deferred "every" changes the element has taken (m_everyGen when
        // all); packed beside seq so the list stays 16 bytes an element.
        std::uint64_t taken : 20 = 0;
    };
    static constexpr std::uint32_t kMaxEveryGen = (1u << 20) - 1;
    // An "every" change not yet written into the elements it names: each element takes it
    // when it is next handed out or changed, and all of them before a save or an XPath
    // query, so setting one attribute on a million elements costs nothing up front.
    struct Deferred {
        std::uint32_t gen = 0;
        QByteArray name;
        std::vector<std::pair<QByteArray, QByteArray>> assign;
    };
    // Applies to the slot the deferred changes it has not taken.
    void materialize(Slot& slot) {
        if (slot.taken != m_everyGen)
            catchUp(slot);
    }
    void catchUp(Slot& slot);
    // Keeps an "every" change of elements named `name` for later (see Deferred).
    void defer(QByteArray name, std::vector<std::pair<QByteArray, QByteArray>> assign);
    // Applies every deferred change to every element and forgets them.
    void materializeAll();
    // The document without applying deferred changes; E_POINTER before the first open.
    Document& requireDocument();
    // The list, rebuilt from the document when it was dropped (and before seqs outgrow what
    // the indexes hold).
    std::vector<Slot>& elements();
    // The indexes, built from the list with each load, and by the next lookup after a change
    // that dropped the list.
    void buildIndexes();
    // Keep a slot in the indexes, once they are built.
    void index(const Slot& slot);
    void unindex(const Slot& slot);
    // The slot's number attribute as XPath reads it; nullopt when there is none or it is
    // not a number, so the slot is not in the value index.
    std::optional<double> indexedNumber(const Slot& slot) const;
    std::int64_t positionOfSeq(std::uint64_t seq);
    // The places select() answers from the list; nothing for another form of query.
    // With `each`, a query without [k] hands each match to it instead of the result.
    std::optional<std::vector<std::int64_t>>
    simpleSelect(QStringView query, const std::function<void(const Node&)>* each = nullptr);
    // Writes what commit() applied to the journal and syncs it; on failure the document
    // goes back to what the file and journal hold.
    void writeCommitted();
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
    com::Expected<void> trySave();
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
    // root's element children by position; rebuilt after a load or a whole change.
    std::vector<Slot> m_elements;
    bool m_elementsValid = false;
    bool m_indexed = false;
    std::uint64_t m_nextSeq = 0;
    QByteArray m_textAttribute, m_numberAttribute;
    // Hash of the text attribute's UTF-8 (absent: of the empty text) to the slot's seq.
    HashIndex m_byText;
    // XPath number of the number attribute (NaN left out) to seqs, sorted; seqs stay below
    // HashIndex::kIdLimit, so 4 bytes each.
    std::unordered_map<double, std::vector<std::uint32_t>> m_byNumber;
    // Deferred "every" changes, oldest first, numbered up to m_everyGen.
    std::vector<Deferred> m_deferred;
    std::uint32_t m_everyGen = 0;
    // What the last simple select found: a node and its place, for positionOf().
    std::vector<std::pair<pugi::xml_node, std::int64_t>> m_lastSelected;
    // What commit() applied in the change that runs now.
    std::vector<JournalEntry> m_committed;
    bool m_inChange = false;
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
