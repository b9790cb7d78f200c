#include "CommitQueue.h"

#include <QDateTime>

namespace dv::server {

CommitQueue::CommitQueue(WordStore& store, int maxGroup)
    : store_(store)
    , maxGroup_(maxGroup)
    , writer_([this] { run(); }) {}

CommitQueue::~CommitQueue() {
    stop();
}

bool CommitQueue::submit(const Upload& upload, QString* error) {
    Pending p{&upload};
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
    if (writer_.joinable())
        writer_.join();
}

std::uint64_t CommitQueue::groupsCommitted() const {
    std::lock_guard lock(mutex_);
    return groups_;
}

void CommitQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        writerWaiting_ = true;
        work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        writerWaiting_ = false;
        if (waiting_.empty())
            break; // stopping, and nothing left to commit
        QList<Pending*> group;
        while (!waiting_.empty() && group.size() < maxGroup_) {
            group.append(waiting_.front());
            waiting_.pop_front();
        }
        lock.unlock();
        QList<Upload> uploads;
        uploads.reserve(group.size());
        for (const Pending* p : group)
            uploads.append(*p->upload);
        const auto failure = store_.commit(uploads, QDateTime::currentMSecsSinceEpoch());
        for (Pending* p : group) {
            p->ok = !failure;
            if (failure)
                p->error = *failure;
            p->done.release(); // p may be gone after this
        }
        lock.lock();
        if (!failure)
            ++groups_;
    }
    lock.unlock();
    store_.closeThreadConnection();
}

} // namespace dv::server
