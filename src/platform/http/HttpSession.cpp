#include "HttpSession.h"

#include <curl/curl.h>
#include <mutex>

namespace http {

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Tracks the headers of each response; ends the transfer at the end of the final one.
struct Progress {
    CURL* curl = nullptr;
    long status = 0;
    // The current response names a place to go next: curl follows it.
    bool redirect = false;
    bool finalBegun = false;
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
        if (p->status >= 200 && !followed) {
            // The final response has begun: drop the connection without reading the body.
            p->finalBegun = true;
            return 0;
        }
    }
    return n;
}

size_t onBody(char*, size_t, size_t, void*) {
    return 0;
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
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m->timeouts.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(m->timeouts.total.count()));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &progress);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    const CURLcode rc = curl_easy_perform(c);
    // The reason is read before the buffer is let go.
    com::Expected<long> answer = progress.finalBegun
                                     ? com::Expected<long>(progress.status)
                                     : com::Failure{HTTP_E_UNREACHED, failureReason(rc, errors)};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    return answer;
}

} // namespace http
