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
#include <vector>

namespace dv::server {

// Grouped commits: request threads hand their words to one writer thread, which stores all
// the words waiting at that moment in one transaction, so a burst costs one sync per group
// rather than one per word. A caller returns only once its word's group is committed.
//
// On SQLite a second thread copies the log into the database file (checkpoints, with their
// syncs) while the writer goes on committing; once the log holds restartPages pages the
// writer, between two groups, finishes the copy so the log is written from its start again.
//
// A waker thread wakes the callers of each group while the writer commits it and goes on to
// the next; the writer stays awake for a moment after each group, as the next word usually
// comes within microseconds.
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
    // One waiting caller. A sleeping thread runs again some tens of microseconds after its
    // wake-up, longer than a group's commit: so a group's callers are woken as the writer
    // takes the group and wait for its commit awake; one that waited too long sleeps again
    // until the writer wakes it with the result.
    struct Pending {
        explicit Pending(const Upload& u)
            : keyed(u) {}
        const KeyedUpload keyed;
        enum State { Waiting, Committed, Failed, Asleep };
        std::atomic<int> state{Waiting};
        QString error;                   // set before state becomes Failed
        std::binary_semaphore taken{0};  // its group is being committed
        std::binary_semaphore result{0}; // once Asleep: the group is done
    };

    void run();
    void wakeUp();
    void merge(std::unique_lock<std::mutex>& lock);
    void checkpoints();

    WordStore& store_;
    const int maxGroup_;
    const int restartPages_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    bool writerWaiting_ = false;
    std::atomic<bool> wordsCame_{false}; // for the writer awake between groups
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
    // The wake-ups of a group's callers, from the writer to the waker thread, which keeps
    // awake while groups come: each costs the waker microseconds that the writer then spends
    // on the next group instead.
    std::mutex wakeMutex_;
    std::condition_variable wakeWork_;
    std::vector<Pending*> toWake_;
    std::atomic<bool> wakesWaiting_{false};
    bool wakerAsleep_ = false;
    bool wakerStopping_ = false;
    std::thread waker_;
    std::thread checkpointer_;
    std::thread writer_;
};

} // namespace dv::server
