#pragma once

#include <QString>
#include <chrono>
#include <memory>

namespace http {

// What became of one request.
struct Response {
    // The final response (after any redirects) began: any status counts.
    bool answered = false;
    long status = 0;
    // Why the server was not reached (refused, not resolved, timed out...).
    QString error;
};

struct Timeouts {
    std::chrono::milliseconds connect{3000};
    std::chrono::milliseconds total{5000};
};

// One HTTP client session: a plain GET per request with a fixed user agent, fresh from
// the server (no cache, and no-cache headers for proxies), redirects followed (at most 10,
// HTTP and HTTPS only), and the connection dropped as soon as the response has begun.
class HttpSession {
public:
    explicit HttpSession(QString userAgent, Timeouts timeouts = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // False when the client could not be set up; every request then fails unsent.
    bool isOpen() const;
    Response get(const QByteArray& url);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace http
