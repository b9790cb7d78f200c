#pragma once

#include "../core/CommitQueue.h"
#include "../core/WordStore.h"
#include "Limits.h"

#include <QString>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>

namespace dv::server {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 8750;                                            // 0: any free port
    QString uploadPage = QStringLiteral("gematria/upload.asp"); // without the leading '/'
    std::size_t maxConnections = 64;
    double ratePerAddress = 500; // requests per second; 0: no limit
    int readTimeoutSeconds = 5;
    int idleTimeoutSeconds = 5;
    bool accessLog = true;
    bool discard = false; // answer uploads without storing them
};

// The HTTP face of the server: the upload page, the search page, the JSON and CSV API and
// /healthz, with the limits and the access log.
class HttpService {
public:
    HttpService(ServiceOptions options, WordStore& store, CommitQueue& queue);
    ~HttpService();

    // Binds the listening socket; the port it got, or an error text.
    std::variant<int, QString> bind();

    // Serves until stop(); then every connection in flight has been answered.
    void run();

    // Safe from any thread, also before run().
    void stop();

private:
    void route(const httplib::Request& req, httplib::Response& res);
    void upload(std::string_view query, httplib::Response& res);
    void page(std::string_view query, httplib::Response& res);
    void words(std::string_view query, httplib::Response& res, bool csv);
    void stats(httplib::Response& res);
    void health(httplib::Response& res);
    std::optional<Stats> cachedStats(QString* error);
    // Runs a read once every word answered so far can be found.
    template <typename Result, typename Read> std::variant<Result, QString> merged(Read read);
    void log(const httplib::Request& req, const httplib::Response& res);

    ServiceOptions options_;
    WordStore& store_;
    CommitQueue& queue_;
    RateLimiter limiter_;
    std::string uploadPath_;
    httplib::Server server_;
    socket_t listenSocket_ = INVALID_SOCKET; // set while bind() creates it
    std::mutex logMutex_;

    // The counts per cypher cost a scan of the table: the page reuses them for a moment.
    std::mutex statsMutex_;
    std::optional<Stats> stats_;
    std::chrono::steady_clock::time_point statsTime_;
};

} // namespace dv::server
