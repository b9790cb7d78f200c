#pragma once

#include "Upload.h"
#include "WordStore.h"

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
class CommitQueue {
public:
    explicit CommitQueue(WordStore& store, int maxGroup = 1000, int restartPages = 8192);
    ~CommitQueue();
    CommitQueue(const CommitQueue&) = delete;
    CommitQueue& operator=(const CommitQueue&) = delete;

    // Waits until the word is committed (true) or its group failed (false; the error text
    // in *error). After stop() every call fails.
    bool submit(const Upload& upload, QString* error = nullptr);

    // Commits what is waiting, then ends the writer thread.
    void stop();

    // Transactions committed so far, for the log.
    std::uint64_t groupsCommitted() const;

    // Times the writer had SQLite's log written from its start again.
    std::uint64_t logRestarts() const;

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
