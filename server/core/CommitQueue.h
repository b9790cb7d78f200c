#pragma once

#include "Upload.h"
#include "WordStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <semaphore>
#include <thread>

namespace dv::server {

// Grouped commits: request threads hand their words to one writer thread, which stores all
// the words waiting at that moment in one transaction, so a burst costs one sync per group
// rather than one per word. A caller returns only once its word's group is committed.
//
// On SQLite a second thread copies the log into the database file (checkpoints, with their
// syncs) while the writer goes on committing; once the log holds restartPages pages the
// writer, between two groups, finishes the copy so the log is written from its start again.
//
// On SQLite the groups are committed to the staging table, and the writer moves what is
// staged into the words once mergeRows rows have gathered, once nothing came for mergeIdle,
// when a reader asks (sync()) and when it stops.
class CommitQueue {
public:
    explicit CommitQueue(WordStore& store, int maxGroup = 1000, int restartPages = 8192,
                         int mergeRows = 4096,
                         std::chrono::milliseconds mergeIdle = std::chrono::milliseconds(100));
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    // Waits until the word is committed (true) or its group failed (false; the error text
    // in *error). After stop() every call fails.
    bool submit(const Upload& upload, QString* error = nullptr);

    // Has every word committed so far merged, so that a search or count that follows sees
    // it; nullopt once done. Returns at once when nothing is staged.
    std::optional<QString> sync();

    // Commits what is waiting, merges what is staged, then ends the writer thread.
    void stop();

    // Transactions committed so far, for the log.
    std::uint64_t groupsCommitted() const;

    // Times the writer had SQLite's log written from its start again.
    std::uint64_t logRestarts() const;

    // Merges of staged words that moved at least one row.
    std::uint64_t merges() const;

private:
    // One waiting caller; only the callers of a finished group are woken.
    struct Pending {
        explicit Pending(const Upload& u)
            : keyed(u) {}
        const KeyedUpload keyed;
        bool ok = false;
        QString error;
        std::binary_semaphore done{0};
    };

    void run();
    void merge(std::unique_lock<std::mutex>& lock);
    void checkpoints();

    WordStore& store_;
    const int maxGroup_;
    const int restartPages_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    bool writerWaiting_ = false;
    std::deque<Pending*> waiting_;
    bool stopping_ = false;
    std::uint64_t groups_ = 0;
    // Staging, SQLite only: rows staged since the last merge (written by the writer alone),
    // and whether an earlier run may have left some, until the first merge.
    const bool staging_;
    const int mergeRows_;
    const std::chrono::milliseconds mergeIdle_;
    std::atomic<std::int64_t> staged_{0};
    std::atomic<bool> leftovers_{false};
    bool mayHaveStaged() const { return staged_ > 0 || leftovers_; }
    bool mergeWanted_ = false;
    bool merging_ = false;
    bool writerGone_ = false;
    std::uint64_t mergeRounds_ = 0; // finished, also the failed ones
    std::uint64_t merges_ = 0;
    QString mergeError_; // of the last round, empty when it succeeded
    std::condition_variable merged_;
    // Between the writer and the checkpoint thread, under mutex_.
    std::condition_variable checkpointWork_;
    bool checkpointerWaiting_ = false;
    bool committedSinceCheckpoint_ = false;
    bool restartWanted_ = false;
    std::uint64_t restarts_ = 0;
    std::thread checkpointer_;
    std::thread writer_;
};

} // namespace dv::server
