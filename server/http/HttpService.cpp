/*
 * Answers HTTP requests about the words kept in a WordStore. The constructor sets up the library's
 * server, bind() must succeed before run() serves, and stop() ends it. A request first passes the
 * pre-routing checks, then route() picks a handler by its path. Uploads go into the commit queue,
 * while searches and fresh counts go through merged(), which syncs that queue before it reads the
 * store. Handlers run at the same time on the pool's threads, so the cached counts and the log
 * output each have a mutex.
 */
#include "HttpService.h"

#include "../core/Render.h"
#include "../core/Search.h"

#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace dv::server {

namespace {

// Largest request head: the request line has its own 8 KiB limit in the HTTP library.
constexpr std::size_t maxHeaderBytes = 16 * 1024;
constexpr int pageLimit = 50;
constexpr int maxApiLimit = 1000;
constexpr int maxCsvLimit = 100'000;
constexpr auto statsLifetime = std::chrono::seconds(2);

// Cuts at the first '?' of the raw target, so percent escapes reach the parsers untouched:
// "/api/words?value=3" gives "value=3". The view points into req and must not outlive it.
std::string_view queryOf(const httplib::Request& req) {
    const std::string_view target = req.target;
    const auto q = target.find('?');
    return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

QByteArrayView bytes(std::string_view s) {
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

void answer(httplib::Response& res, int status, const QString& line) {
    res.status = status;
    res.set_content((line + u'\n').toStdString(), "text/plain; charset=utf-8");
}

void unavailable(httplib::Response& res, const QString& why) {
    res.set_header("Retry-After", "5");
    answer(res, 503, QStringLiteral("the database cannot be reached: ") + why);
}

// Counts headers as they stood on the wire: "Host: localhost" is 4 + 9 + 4 = 17 bytes. The request
// line is not included.
std::size_t headerBytes(const httplib::Request& req) {
    std::size_t n = 0;
    for (const auto& [name, value] : req.headers)
        n += name.size() + value.size() + 4; // ": " and CR LF
    return n;
}

// A request line as the access log shows it: bytes outside printable ASCII, quotes and
// backslashes escaped, so a request cannot forge or break a log line.
std::string logEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The bytes must be unsigned: as a signed char, 0xE9 would be negative, pass for a control
    // character and print with extra F digits. A quote comes out as \x22, which with its
    // terminator fills the five bytes of hex.
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string logTime() {
    // Fixed English names, because strftime's month names change with the locale.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Minutes east of UTC, kept within a day so that the hours fit two digits. A zone 12600
    // seconds west gives -210, printed as -0330: the sign is written apart, hence the abs() calls.
    const int offset = int(t.tm_gmtoff / 60) % (24 * 60);
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%s/%04d:%02d:%02d:%02d %c%02d%02d", t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                  offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
    return text;
}

} // namespace

// The options parameter is moved from first, so everything after it reads options_, which is
// declared ahead of the members that need it. The store and the queue are only referenced and must
// outlive the service.
HttpService::HttpService(ServiceOptions options, WordStore& store, CommitQueue& queue)
    : options_(std::move(options))
    , store_(store)
    , queue_(queue)
    , limiter_(options_.ratePerAddress)
    , uploadPath_('/' + options_.uploadPage.toStdString()) {
    const std::size_t capacity = options_.maxConnections;
    // The library calls this when it starts serving and owns the pool it gets. Each pool thread
    // closes its own database connection as it ends, which the store asks of every thread that
    // used it.
    server_.new_task_queue = [capacity, &store] {
        return new ConnectionPool(capacity, [&store] { store.closeThreadConnection(); });
    };
    server_.set_read_timeout(options_.readTimeoutSeconds, 0);
    server_.set_write_timeout(options_.readTimeoutSeconds, 0);
    // A kept-alive connection holds one pool thread even while it is silent, so this timeout
    // decides how soon an idle client makes room for another.
    server_.set_keep_alive_timeout(options_.idleTimeoutSeconds);
    server_.set_keep_alive_max_count(1000);
    server_.set_payload_max_length(0);
    // The library calls this for the listening socket only; accepted ones inherit the
    // options. Without TCP_NODELAY a response's head and body wait for each other's
    // acknowledgement. The library's own choice, SO_REUSEPORT, let a second server start on a
    // port in use and take half of its connections; SO_REUSEADDR only lets a restarted server
    // bind while the old connections linger.
    server_.set_socket_options([this](socket_t sock) {
        const int one = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Kept so that bind() can call listen() on it again.
        listenSocket_ = sock;
    });
    // Runs ahead of routing; Handled ends the request here. The order matters: a request refused
    // for want of a thread or for its headers takes no token from the address's rate limit.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (ConnectionPool::refusedHere()) {
            res.set_header("Connection", "close");
            res.set_header("Retry-After", "1");
            answer(res, 503, QStringLiteral("too many connections"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (headerBytes(req) > maxHeaderBytes) {
            answer(res, 431, QStringLiteral("the request's headers are larger than 16 KiB"));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!limiter_.admit(req.remote_addr)) {
            res.set_header("Retry-After", "1");
            answer(res, 429, QStringLiteral("too many requests from this address"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The pattern matches every path, which leaves the choice of handler to route().
    server_.Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) { route(req, res); });
    if (options_.accessLog)
        server_.set_logger(
            [this](const httplib::Request& req, const httplib::Response& res) { log(req, res); });
}

HttpService::~HttpService() {
    stop();
}

// With port 0 the system picks a free port and that number is returned, so callers should use the
// result and not options_.port.
std::variant<int, QString> HttpService::bind() {
    const int port = options_.port == 0 ? server_.bind_to_any_port(options_.host)
                     : server_.bind_to_port(options_.host, options_.port) ? options_.port
                                                                          : -1;
    if (port < 0)
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(QString::fromStdString(options_.host))
            .arg(options_.port)
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    // The library listens with a backlog of 5: a sixth client connecting at the same moment
    // had its connection dropped and retried a second later. Listening again on the bound
    // socket only lengthens the queue; the connection cap still applies once accepted.
    if (listenSocket_ != INVALID_SOCKET && ::listen(listenSocket_, SOMAXCONN) != 0)
        return QStringLiteral("cannot listen on %1:%2: %3")
            .arg(QString::fromStdString(options_.host))
            .arg(port)
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return port;
}

// Blocks the calling thread. After stop() the library shuts the pool down, which still serves the
// connections it had accepted before its threads are joined.
void HttpService::run() {
    server_.listen_after_bind();
}

void HttpService::stop() {
    server_.stop();
}

// Paths are compared whole, and the upload path comes first: an uploadPage of "api/stats" would
// hide the counts behind the upload handler.
void HttpService::route(const httplib::Request& req, httplib::Response& res) {
    const std::string_view query = queryOf(req);
    if (req.path == uploadPath_)
        upload(query, res);
    else if (req.path == "/")
        page(query, res);
    else if (req.path == "/api/words")
        words(query, res, false);
    else if (req.path == "/api/words.csv")
        words(query, res, true);
    else if (req.path == "/api/stats")
        stats(res);
    else if (req.path == "/healthz")
        health(res);
    else
        answer(res, 404, QStringLiteral("no such page"));
}

void HttpService::upload(std::string_view query, httplib::Response& res) {
    auto parsed = parseUpload(bytes(query));
    if (auto* rejected = std::get_if<Rejection>(&parsed)) {
        answer(res, 400, rejected->reason);
        return;
    }
    QString error;
    // In discard mode the upload is still parsed and can be rejected, but the queue is not
    // touched. Otherwise the client reads "stored" only if submit() succeeded.
    if (!options_.discard && !queue_.submit(std::get<Upload>(parsed), &error)) {
        unavailable(res, error);
        return;
    }
    answer(res, 200, QStringLiteral("stored"));
}

// A failed sync becomes the result and read is not called. Discard mode puts nothing in the queue,
// so there is nothing to wait for. Callers name Result, since it cannot be deduced from read.
template <typename Result, typename Read>
std::variant<Result, QString> HttpService::merged(Read read) {
    if (!options_.discard)
        if (auto error = queue_.sync())
            return *error;
    return read();
}

// The lock is held during the read, so pages that arrive together wait for one scan and share it.
// The age counts from before the read: counts taken at 10.0 s serve until just short of 12.0 s.
// After a failure nothing is stored, and the next call tries again.
std::optional<Stats> HttpService::cachedStats(QString* error) {
    std::lock_guard lock(statsMutex_);
    const auto now = std::chrono::steady_clock::now();
    if (stats_ && now - statsTime_ < statsLifetime)
        return stats_;
    auto fresh = merged<Stats>([&] { return store_.stats(); });
    if (auto* e = std::get_if<QString>(&fresh)) {
        *error = *e;
        return std::nullopt;
    }
    stats_ = std::get<Stats>(fresh);
    statsTime_ = now;
    return stats_;
}

// Errors are shown inside the HTML page too, with status 400 or 503, unlike the plain text of the
// other handlers.
void HttpService::page(std::string_view query, httplib::Response& res) {
    PageModel model;
    auto parsed = parseSearch(bytes(query), pageLimit, maxApiLimit);
    int status = 200;
    if (auto* rejected = std::get_if<Rejection>(&parsed)) {
        model.error = rejected->reason;
        status = 400;
    } else {
        model.search = std::get<Search>(parsed);
        auto found = merged<SearchResult>([&] { return store_.search(model.search); });
        if (auto* e = std::get_if<QString>(&found)) {
            model.error = QStringLiteral("The database cannot be reached: ") + *e;
            status = 503;
        } else {
            model.result = std::get<SearchResult>(found);
        }
    }
    // Failed counts do not change the status: the search result is still shown. Counts from the
    // cache can be slightly older than the rows beside them.
    QString error;
    if (auto s = cachedStats(&error))
        model.stats = *s;
    res.status = status;
    // The page needs neither scripts nor anything from elsewhere.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(renderPage(model).toStdString(), "text/html; charset=utf-8");
}

// CSV passes 100,000 for both limits where JSON passes 50 and 1,000, so an export is not held to
// the size of a page. Errors are plain text in both forms.
void HttpService::words(std::string_view query, httplib::Response& res, bool csv) {
    auto parsed =
        parseSearch(bytes(query), csv ? maxCsvLimit : pageLimit, csv ? maxCsvLimit : maxApiLimit);
    if (auto* rejected = std::get_if<Rejection>(&parsed)) {
        answer(res, 400, rejected->reason);
        return;
    }
    const Search& search = std::get<Search>(parsed);
    auto found = merged<SearchResult>([&] { return store_.search(search); });
    if (auto* e = std::get_if<QString>(&found)) {
        unavailable(res, *e);
        return;
    }
    const auto& result = std::get<SearchResult>(found);
    res.set_header("X-Content-Type-Options", "nosniff");
    if (csv) {
        res.set_header("Content-Disposition", "attachment; filename=\"words.csv\"");
        res.set_content(renderWordsCsv(result).toStdString(), "text/csv; charset=utf-8");
    } else {
        res.set_content(renderWordsJson(search, result).toStdString(), "application/json");
    }
}

// Bypasses the page's cache, so each call syncs the queue and reads the counts anew.
void HttpService::stats(httplib::Response& res) {
    auto s = merged<Stats>([&] { return store_.stats(); });
    if (auto* e = std::get_if<QString>(&s)) {
        unavailable(res, *e);
        return;
    }
    res.set_content(renderStatsJson(std::get<Stats>(s)).toStdString(), "application/json");
}

// Asks the store directly without syncing the queue, so a probe does not wait for pending words.
void HttpService::health(httplib::Response& res) {
    if (options_.discard || store_.healthy())
        answer(res, 200, QStringLiteral("ok"));
    else
        unavailable(res, QStringLiteral("no answer"));
}

// The line is put together before the lock is taken, so threads wait only for the write, and lines
// do not mix. A health check ends in "GET /healthz HTTP/1.1" 200 3, the 3 being "ok" and its
// newline.
void HttpService::log(const httplib::Request& req, const httplib::Response& res) {
    const std::string line =
        req.remote_addr + " - - [" + logTime() + "] \"" +
        logEscaped(req.method + ' ' + req.target + ' ' + req.version) + "\" " +
        std::to_string(res.status) + ' ' +
        (res.body.empty() ? std::string("-") : std::to_string(res.body.size())) + '\n';
    std::lock_guard lock(logMutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace dv::server
