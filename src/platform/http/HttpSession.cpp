#include "HttpSession.h"

#include <curl/curl.h>
#include <mutex>

namespace http {

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The most of a response body that is read; a longer one ends the transfer (and drops the
// connection), since only the status counts.
constexpr size_t kBodyLimit = 64 * 1024;

// Tracks the headers of each response and the final one's status.
struct Progress {
    CURL* curl = nullptr;
    long status = 0;
    // The current response names a place to go next: curl follows it.
    bool redirect = false;
    bool finalBegun = false;
    size_t body = 0;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        p->redirect = false;
    } else if (line.toLower().startsWith("location:")) {
        p->redirect = !line.mid(int(sizeof "location:") - 1).trimmed().isEmpty();
    } else if (line.isEmpty()) {
        curl_easy_getinfo(p->curl, CURLINFO_RESPONSE_CODE, &p->status);
        const bool followed = p->redirect && p->status >= 300 && p->status < 400;
        // The final response has begun; its body is read so that the connection can
        // carry the next request.
        if (p->status >= 200 && !followed)
            p->finalBegun = true;
    }
    return n;
}

size_t onBody(char*, size_t size, size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    p->body += size * count;
    return p->body > kBodyLimit ? 0 : size * count;
}

// Why a transfer ended before a final response began. curl ends "successfully" when the
// peer closes the connection inside the headers.
QString failureReason(CURLcode rc, const char* errors) {
    if (errors[0])
        return QString::fromUtf8(errors);
    if (rc != CURLE_OK)
        return QString::fromUtf8(curl_easy_strerror(rc));
    return QStringLiteral("the connection closed before the response headers were complete");
}

} // namespace

struct HttpSession::Impl {
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    QByteArray userAgent;
    Timeouts timeouts;
    int connections = 0;
};

HttpSession::HttpSession(QString userAgent, Timeouts timeouts)
    : m(std::make_unique<Impl>()) {
    globalInit();
    m->userAgent = userAgent.toUtf8();
    m->timeouts = timeouts;
    m->curl = curl_easy_init();
    m->headers = curl_slist_append(m->headers, "Cache-Control: no-cache");
    m->headers = curl_slist_append(m->headers, "Pragma: no-cache");
}

HttpSession::~HttpSession() {
    if (m->curl)
        curl_easy_cleanup(m->curl);
    curl_slist_free_all(m->headers);
}

int HttpSession::connectionsOpened() const {
    return m->connections;
}

bool HttpSession::isOpen() const {
    return m->curl && m->headers;
}

com::Expected<long> HttpSession::get(const QByteArray& url) {
    if (!isOpen())
        return com::Failure{HTTP_E_UNREACHED, QStringLiteral("no HTTP session")};
    CURL* c = m->curl;
    curl_easy_reset(c);
    Progress progress;
    progress.curl = c;
    char errors[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, m->userAgent.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, m->headers);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m->timeouts.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m->timeouts.total.count()));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &progress);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &progress);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    const CURLcode rc = curl_easy_perform(c);
    long connects = 0;
    if (curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        m->connections += int(connects);
    // A final response that began counts as the answer even when its body was cut: the
    // status line already says what the server did with the request.
    // The reason is read before the buffer is let go.
    com::Expected<long> answer = progress.finalBegun
                                     ? com::Expected<long>(progress.status)
                                     : com::Failure{HTTP_E_UNREACHED, failureReason(rc, errors)};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    return answer;
}

} // namespace http
