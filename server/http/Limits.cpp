/*
 * Limits requests per address with token buckets, and connections with a fixed set of threads.
 * Connections beyond the capacity go to one extra thread, marked so that code running on it learns
 * from refusedHere() that it should refuse.
 */
#include "Limits.h"

#include <algorithm>

namespace dv::server {

namespace {

thread_local bool refusingThread = false;

} // namespace

// The burst is two seconds' worth, but at least 1: at 0.25 per second it would be 0.5, and admit()
// could never find a whole token.
RateLimiter::RateLimiter(double perSecond)
    : rate_(perSecond)
    , burst_(std::max(1.0, perSecond * 2))
    , lastSweep_(std::chrono::steady_clock::now()) {}

bool RateLimiter::admit(const std::string& address) {
    if (rate_ <= 0)
        return true;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Forget addresses whose bucket has filled up again, so the table stays small.
    if (now - lastSweep_ > std::chrono::seconds(60)) {
        // Forgetting a full bucket loses nothing, since a returning address starts with a full
        // one.
        std::erase_if(buckets_, [&](const auto& entry) {
            return std::chrono::duration<double>(now - entry.second.last).count() * rate_ +
                       entry.second.tokens >=
                   burst_;
        });
        lastSweep_ = now;
    }
    auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    // At 5 per second the burst is 10: an eleventh request at once is refused, and 0.2 seconds
    // later one more passes.
    if (!added) {
        b.tokens = std::min(burst_,
                            b.tokens + std::chrono::duration<double>(now - b.last).count() * rate_);
        b.last = now;
    }
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

ConnectionPool::ConnectionPool(std::size_t capacity, std::function<void()> atThreadEnd)
    : capacity_(capacity)
    , atThreadEnd_(std::move(atThreadEnd)) {
    threads_.reserve(capacity + 1);
    for (std::size_t i = 0; i < capacity; ++i)
        threads_.emplace_back([this] { serve(false); });
    threads_.emplace_back([this] { serve(true); });
}

ConnectionPool::~ConnectionPool() {
    shutdown();
}

void ConnectionPool::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        // Waiting connections count as well as running ones, so an accepted one always has a
        // thread to take it.
        if (busy_ + queue_.size() < capacity_) {
            queue_.push_back(std::move(fn));
            ready_.notify_one();
            return;
        }
        refused_.push_back(std::move(fn));
    }
    refusedReady_.notify_one();
}

void ConnectionPool::shutdown() {
    {
        // A second call, such as the destructor's, finds no threads and returns. The joins happen
        // without the lock, which the threads need to finish.
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty())
            return;
        stopping_ = true;
    }
    ready_.notify_all();
    refusedReady_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

bool ConnectionPool::refusedHere() {
    return refusingThread;
}

void ConnectionPool::serve(bool refusing) {
    refusingThread = refusing;
    auto& queue = refusing ? refused_ : queue_;
    auto& ready = refusing ? refusedReady_ : ready_;
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            ready.wait(lock, [&] { return stopping_ || !queue.empty(); });
            if (queue.empty())
                break; // stopping, every accepted connection served
            fn = std::move(queue.front());
            queue.pop_front();
            // Raised under the same lock as the pop, so enqueue() never sees the connection
            // uncounted.
            if (!refusing)
                ++busy_;
        }
        fn();
        if (!refusing) {
            std::lock_guard lock(mutex_);
            --busy_;
        }
    }
    // Runs on the ending thread itself, so it can release what belongs to that thread.
    if (atThreadEnd_)
        atThreadEnd_();
}

} // namespace dv::server
