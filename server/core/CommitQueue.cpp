#include "CommitQueue.h"

#include <QDateTime>

namespace dv::server {

namespace {

// Waking a sleeping thread costs the waker 5-8 us (a system call, with an interrupt to
// an idle processor) and the woken thread runs about 26 us later on this machine: longer than
// a group's commit (about 15 us on SQLite's staging table). Hence the short waits awake below.

// How long a caller woken for its group's commit waits for it awake before sleeping again:
// the commit has usually ended by then; a slow one (a busy disk) is waited for asleep.
constexpr auto awakeWait = std::chrono::microseconds(100);

// How long the waker keeps awake after its last wake-up, and the writer after its last work.
constexpr auto wakerAwake = std::chrono::microseconds(200);
constexpr auto writerAwake = std::chrono::microseconds(30);

} // namespace

CommitQueue::CommitQueue(WordStore& store, int maxGroup, int restartPages, int mergeRows,
                         std::chrono::milliseconds mergeIdle)
    : store_(store)
    , maxGroup_(maxGroup)
    , restartPages_(restartPages)
    , staging_(store.config().kind == DatabaseConfig::Kind::Sqlite)
    , mergeRows_(mergeRows)
    , mergeIdle_(mergeIdle) {
    leftovers_ = staging_;
    if (store_.config().kind == DatabaseConfig::Kind::Sqlite) {
        store_.leaveCheckpointsToCaller();
        checkpointer_ = std::thread([this] { checkpoints(); });
    }
    waker_ = std::thread([this] { wakeUp(); });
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
        wordsCame_.store(true, std::memory_order_release);
        if (writerWaiting_)
            work_.notify_one();
    }
    p.taken.acquire();
    // The commit usually ends before this thread runs again; else a short wait awake, since
    // falling asleep now would cost another wake-up.
    const auto until = std::chrono::steady_clock::now() + awakeWait;
    int state = p.state.load(std::memory_order_acquire);
    while (state == Pending::Waiting && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        state = p.state.load(std::memory_order_acquire);
    }
    if (state == Pending::Waiting &&
        p.state.compare_exchange_strong(state, Pending::Asleep, std::memory_order_acq_rel)) {
        p.result.acquire();
        state = p.state.load(std::memory_order_acquire);
    }
    if (state != Pending::Committed && error)
        *error = p.error;
    return state == Pending::Committed;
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
    {
        std::lock_guard lock(wakeMutex_);
        wakerStopping_ = true;
    }
    wakeWork_.notify_one();
    if (waker_.joinable())
        waker_.join();
}

void CommitQueue::wakeUp() {
    using Clock = std::chrono::steady_clock;
    std::vector<Pending*> batch;
    auto lastWork = Clock::now();
    for (;;) {
        if (!wakesWaiting_.load(std::memory_order_acquire)) {
            // Awake for a while after the last group, asleep once uploads stop.
            if (Clock::now() - lastWork < wakerAwake) {
                std::this_thread::yield();
                continue;
            }
            std::unique_lock lock(wakeMutex_);
            wakerAsleep_ = true;
            wakeWork_.wait(lock, [&] { return !toWake_.empty() || wakerStopping_; });
            wakerAsleep_ = false;
            if (toWake_.empty())
                break; // stopping
        }
        {
            std::lock_guard lock(wakeMutex_);
            batch.swap(toWake_);
            wakesWaiting_.store(false, std::memory_order_relaxed);
        }
        for (Pending* p : batch)
            p->taken.release(); // p may be gone after this
        batch.clear();
        lastWork = Clock::now();
    }
}

std::optional<QString> CommitQueue::sync() {
    if (!mayHaveStaged())
        return std::nullopt;
    std::unique_lock lock(mutex_);
    if (!mayHaveStaged())
        return std::nullopt;
    // A merge under way began after every word answered so far was staged: it will do.
    const std::uint64_t target = mergeRounds_ + 1;
    if (!merging_) {
        mergeWanted_ = true;
        if (writerWaiting_)
            work_.notify_one();
    }
    merged_.wait(lock, [&] { return mergeRounds_ >= target || writerGone_; });
    if (mergeRounds_ < target)
        return QStringLiteral("the server is stopping");
    if (!mergeError_.isEmpty())
        return mergeError_;
    return std::nullopt;
}

std::uint64_t CommitQueue::merges() const {
    std::lock_guard lock(mutex_);
    return merges_;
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
    // Whether anyone used the queue: until then the database is left alone (a server that
    // stores nothing never opens it).
    bool active = false;
    const auto ready = [&] {
        return stopping_ || !waiting_.empty() || restartWanted_ || mergeWanted_;
    };
    for (;;) {
        if (!ready()) {
            // Awake a little first: the next upload often comes within microseconds, and
            // waking this thread would cost its caller a system call and then longer than
            // the commit until it runs.
            wordsCame_.store(false, std::memory_order_relaxed);
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + writerAwake;
            while (!wordsCame_.load(std::memory_order_acquire) &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            lock.lock();
        }
        writerWaiting_ = true;
        if (active && mayHaveStaged()) {
            if (!work_.wait_for(lock, mergeIdle_, ready))
                mergeWanted_ = true; // nothing came for a while
        } else {
            work_.wait(lock, ready);
        }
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
        const bool last = stopping_ && waiting_.empty();
        if (staging_ && (mergeWanted_ || (last && active && mayHaveStaged()))) {
            active = true;
            merge(lock);
            if (last)
                break; // what a failed merge left stays staged for the next start
            continue;
        }
        if (waiting_.empty())
            break; // stopping, and nothing left to commit
        active = true;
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
        {
            // They wake while the group is committed.
            std::lock_guard wakeLock(wakeMutex_);
            toWake_.insert(toWake_.end(), group.begin(), group.end());
            wakesWaiting_.store(true, std::memory_order_release);
            if (wakerAsleep_)
                wakeWork_.notify_one();
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const auto failure = staging_ ? store_.stage(uploads, now) : store_.commit(uploads, now);
        // Counted before anyone hears of it, so that a search that follows merges it.
        if (!failure && staging_)
            staged_ += group.size();
        for (Pending* p : group) {
            if (failure)
                p->error = *failure;
            // p may be gone after this unless it went to sleep again
            if (p->state.exchange(failure ? Pending::Failed : Pending::Committed,
                                  std::memory_order_acq_rel) == Pending::Asleep)
                p->result.release();
        }
        lock.lock();
        if (!failure) {
            ++groups_;
            committedSinceCheckpoint_ = true;
            if (checkpointerWaiting_)
                checkpointWork_.notify_one();
            if (staging_ && staged_ >= mergeRows_)
                mergeWanted_ = true;
        }
    }
    writerGone_ = true;
    merged_.notify_all();
    lock.unlock();
    store_.closeThreadConnection();
}

void CommitQueue::merge(std::unique_lock<std::mutex>& lock) {
    mergeWanted_ = false;
    merging_ = true;
    lock.unlock();
    const auto done = store_.mergeStaged();
    lock.lock();
    merging_ = false;
    ++mergeRounds_;
    if (const auto* moved = std::get_if<qint64>(&done)) {
        staged_ = 0;
        leftovers_ = false;
        mergeError_.clear();
        if (*moved > 0) {
            ++merges_;
            committedSinceCheckpoint_ = true;
            if (checkpointerWaiting_)
                checkpointWork_.notify_one();
        }
    } else {
        mergeError_ = std::get<QString>(done);
    }
    merged_.notify_all();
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
