#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback HTTP server for start-up timing: /page.html?n=N is a page that, once the
// engine has produced its second frame, requests /painted?n=N; waitPainted(N) returns
// when that request arrived.
class PaintServer {
public:
    PaintServer();
    ~PaintServer();
    PaintServer(const PaintServer&) = delete;
    PaintServer& operator=(const PaintServer&) = delete;

    int port() const { return m_port; }
    std::string pageUrl(int n) const;
    // The moment run n reported its paint; nothing when it did not within the timeout.
    bool waitPainted(int n, std::chrono::milliseconds timeout,
                     std::chrono::steady_clock::time_point* at);

private:
    void serve();
    void answer(int connection);

    int m_listener = -1;
    int m_port = 0;
    bool m_stopping = false;
    std::mutex m_lock;
    std::condition_variable m_painted;
    std::map<int, std::chrono::steady_clock::time_point> m_paints;
    std::thread m_thread;
    // One per connection: the engine opens connections ahead of need that stay silent.
    std::vector<std::thread> m_connections;
};
