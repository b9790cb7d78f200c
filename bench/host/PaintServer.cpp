/*
 * Answers HTTP on the loopback interface with a page that reports back once it has painted, and
 * records when each report arrives. The constructor opens the listener and starts a thread in
 * serve(), which hands each accepted connection to a thread running answer(). A report goes into
 * m_paints under m_lock and wakes waitPainted(), which the measuring thread calls with the same
 * run number that it gave to pageUrl().
 */
#include "PaintServer.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Two animation frames: the first page content has been painted.
const char* const kPage = "<!DOCTYPE html><html><head><title>Start-up</title></head><body>"
                          "<h1>Start-up</h1><p id='t'>Some text to select in the page.</p><script>"
                          "requestAnimationFrame(() => requestAnimationFrame(() =>"
                          "  fetch('/painted' + location.search)));"
                          "</script></body></html>";

// send() may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a peer that has closed into an error return; without it SIGPIPE could end the whole
// process.
void sendAll(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

std::string response(const char* status, const std::string& body) {
    return std::string("HTTP/1.0 ") + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Port 0 in the zeroed address lets the system pick a free port, which getsockname() then reads
// back for pageUrl(). If a step fails, m_port stays 0 and no thread starts.
PaintServer::PaintServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
}

PaintServer::~PaintServer() {
    {
        // Set before the shutdown, so that serve() finds it true when its accept() fails because
        // of that shutdown.
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    // Only serve() adds to this vector, so it is walked after that thread has been joined.
    for (std::thread& t : m_connections)
        t.join();
    ::close(m_listener);
}

std::string PaintServer::pageUrl(int n) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/page.html?n=" + std::to_string(n);
}

bool PaintServer::waitPainted(int n, std::chrono::milliseconds timeout,
                              std::chrono::steady_clock::time_point* at) {
    // The condition is tested before the first wait, so a report that came in earlier is found at
    // once. On a timeout *at is left untouched.
    std::unique_lock lock(m_lock);
    if (!m_painted.wait_for(lock, timeout, [&] { return m_paints.count(n) > 0; }))
        return false;
    *at = m_paints[n];
    return true;
}

void PaintServer::serve() {
    for (;;) {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) {
            std::lock_guard lock(m_lock);
            if (m_stopping)
                return;
            continue;
        }
        // A silent connection gives up after a while, so the server can stop.
        timeval timeout{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_connections.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
}

void PaintServer::answer(int connection) {
    std::string request;
    char buffer[2048];
    // The blank line that ends the headers may be split between two reads, so the search covers
    // all that was received so far.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, std::size_t(n));
    }
    // Taken before the parsing, the lock and the reply, so that none of them adds to the measured
    // time.
    const auto now = std::chrono::steady_clock::now();
    const std::string line = request.substr(0, request.find("\r\n"));
    if (line.rfind("GET /painted?n=", 0) == 0) {
        // For "GET /painted?n=7 HTTP/1.1" atoi stops at the space and gives 7.
        const int n = std::atoi(line.c_str() + std::strlen("GET /painted?n="));
        {
            std::lock_guard lock(m_lock);
            // emplace keeps an existing entry, so a repeated report does not move the first time.
            m_paints.emplace(n, now);
        }
        m_painted.notify_all();
        sendAll(connection, response("200 OK", ""));
    } else if (line.rfind("GET /page.html", 0) == 0) {
        sendAll(connection, response("200 OK", kPage));
    } else {
        sendAll(connection, response("404 Not Found", ""));
    }
}
