#include "CommitQueue.h"

#include <QDateTime>

namespace dv::server {

CommitQueue::CommitQueue(WordStore& store, int maxGroup, int restartPages)
    : store_(store)
    , maxGroup_(maxGroup)
    , restartPages_(restartPages) {
    if (store_.config().kind == DatabaseConfig::Kind::Sqlite) {
        store_.leaveCheckpointsToCaller();
        checkpointer_ = std::thread([this] { checkpoints(); });
    }
    writer_ = std::thread([this] { run(); });
}

CommitQueue::~CommitQueue() {
    stop();
}

bool CommitQueue::submit(const Upload& upload, QString* error) {
    Pending p{upload};
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (error)
                *error = QStringLiteral("the server is stopping");
            return false;
        }
        waiting_.push_back(&p);
        if (writerWaiting_)
            work_.notify_one();
    }
    p.done.acquire();
    if (!p.ok && error)
        *error = p.error;
    return p.ok;
}

void CommitQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    checkpointWork_.notify_one();
    if (writer_.joinable())
        writer_.join();
    if (checkpointer_.joinable())
        checkpointer_.join();
}

std::uint64_t CommitQueue::groupsCommitted() const {
    std::lock_guard lock(mutex_);
    return groups_;
}

std::uint64_t CommitQueue::logRestarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

void CommitQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        writerWaiting_ = true;
        work_.wait(lock, [&] { return stopping_ || !waiting_.empty() || restartWanted_; });
        writerWaiting_ = false;
        if (restartWanted_) {
            // Only this thread writes: the copy finishes what the checkpoint thread left, and
            // the next commit writes the log from its start. Also when no word waits, or the
            // checkpoint thread would wait for the next commit with the log full.
            lock.unlock();
            const auto done = store_.checkpoint(WordStore::CheckpointMode::Restart);
            lock.lock();
            if (const auto* r = std::get_if<CheckpointResult>(&done); r && !r->busy)
                ++restarts_;
            restartWanted_ = false;
            if (checkpointerWaiting_)
                checkpointWork_.notify_one();
            continue;
        }
        if (waiting_.empty())
            break; // stopping, and nothing left to commit
        QList<Pending*> group;
        while (!waiting_.empty() && group.size() < maxGroup_) {
            group.append(waiting_.front());
            waiting_.pop_front();
        }
        lock.unlock();
        QList<const KeyedUpload*> uploads;
        uploads.reserve(group.size());
        for (const Pending* p : group)
            uploads.append(&p->keyed);
        const auto failure = store_.commit(uploads, QDateTime::currentMSecsSinceEpoch());
        for (Pending* p : group) {
            p->ok = !failure;
            if (failure)
                p->error = *failure;
            p->done.release(); // p may be gone after this
        }
        lock.lock();
        if (!failure) {
            ++groups_;
            committedSinceCheckpoint_ = true;
            if (checkpointerWaiting_)
                checkpointWork_.notify_one();
        }
    }
    lock.unlock();
    store_.closeThreadConnection();
}

void CommitQueue::checkpoints() {
    std::unique_lock lock(mutex_);
    for (;;) {
        checkpointerWaiting_ = true;
        checkpointWork_.wait(
            lock, [&] { return stopping_ || (committedSinceCheckpoint_ && !restartWanted_); });
        checkpointerWaiting_ = false;
        if (stopping_)
            break; // closing the last connection copies the rest
        committedSinceCheckpoint_ = false;
        lock.unlock();
        const auto done = store_.checkpoint(WordStore::CheckpointMode::Passive);
        lock.lock();
        if (const auto* r = std::get_if<CheckpointResult>(&done);
            r && r->logPages >= restartPages_) {
            restartWanted_ = true;
            if (writerWaiting_)
                work_.notify_one();
        }
    }
    lock.unlock();
    store_.closeThreadConnection();
}

} // namespace dv::server
