#pragma once

#include "platform/http/HttpSession.h"

#include <memory>

namespace dv {

// The HTTP session of one bulk upload.
class InternetSession {
public:
    // Opens a session with the user agent "Microsoft Internet Explorer" and the timeouts
    // of the preferences.
    InternetSession();
    virtual ~InternetSession();

    // GETs url fresh from the server over the session's connection, kept for the next
    // request. The final status (after redirects) when the server answered; fails, saying
    // why, when it was never reached.
    com::Expected<long> OpenUrl(const QByteArray& url);
    // How many connections the session has opened.
    int connectionsOpened() const;

private:
    std::unique_ptr<http::HttpSession> m_session;
};

// The request timeouts: "ConnectTimeout" and "RequestTimeout" under the preferences, in
// milliseconds (3000 and 5000 when unset), kept between 100 and 60000.
http::Timeouts uploadTimeouts();

} // namespace dv
