#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace dv::server {

// Requests per second per client address, as a token bucket: a burst of twice the rate,
// then the rate itself. A rate of 0 admits everything.
class RateLimiter {
public:
    explicit RateLimiter(double perSecond);

    // Whether a request from the address may go on now.
    bool admit(const std::string& address);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };

    const double rate_;
    const double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point lastSweep_;
};

// The connection pool of the HTTP server: at most `capacity` connections are served at
// once, each on a thread of its own. A connection beyond that is handed to one spare thread
// on which refusedHere() is true, so the request handler answers it at once with 503.
class ConnectionPool : public httplib::TaskQueue {
public:
    // atThreadEnd runs on each pool thread before it ends (to close its database connection).
    ConnectionPool(std::size_t capacity, std::function<void()> atThreadEnd);
    ~ConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    // Whether the calling thread serves refused connections.
    static bool refusedHere();

private:
    void serve(bool refusing);

    const std::size_t capacity_;
    std::function<void()> atThreadEnd_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable refusedReady_;
    std::deque<std::function<void()>> queue_;
    std::deque<std::function<void()>> refused_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace dv::server
