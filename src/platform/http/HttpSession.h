#pragma once

#include "platform/component/Expected.h"

#include <QString>
#include <chrono>
#include <memory>

namespace http {

// A request that never reached the server (refused, not resolved, timed out...).
inline constexpr com::HRESULT HTTP_E_UNREACHED = static_cast<com::HRESULT>(0x800C0004u);

struct Timeouts {
    std::chrono::milliseconds connect{3000};
    std::chrono::milliseconds total{5000};
};

// One HTTP client session: a plain GET per request with a fixed user agent, fresh from
// the server (no cache, and no-cache headers for proxies), redirects followed (at most 10,
// HTTP and HTTPS only). The connection stays open for the session's next request: a short
// body is read to its end, a long one (over 64 KiB) drops the connection.
class HttpSession {
public:
    explicit HttpSession(QString userAgent, Timeouts timeouts = {});
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // False when the client could not be set up; every request then fails unsent.
    bool isOpen() const;
    // The status of the final response (after any redirects) once it has begun, whatever
    // it is; HTTP_E_UNREACHED, saying why, when there was none.
    com::Expected<long> get(const QByteArray& url);
    // How many connections the session has opened so far.
    int connectionsOpened() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace http
