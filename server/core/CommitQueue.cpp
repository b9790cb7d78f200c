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
    Pending p{&upload, false, false, {}};
    std::unique_lock lock(mutex_);
    if (stopping_) {
        if (error)
            *error = QStringLiteral("the server is stopping");
        return false;
    }
    waiting_.push_back(&p);
    work_.notify_one();
    finished_.wait(lock, [&] { return p.done; });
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
        work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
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
        lock.lock();
        for (Pending* p : group) {
            p->done = true;
            p->ok = !failure;
            if (failure)
                p->error = *failure;
        }
        if (!failure)
            ++groups_;
        finished_.notify_all();
    }
    lock.unlock();
    store_.closeThreadConnection();
}

} // namespace dv::server
