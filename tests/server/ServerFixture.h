#pragma once

// The server as a real process on 127.0.0.1, a small HTTP client for it, and numyx in a
// folder of its own to upload through the real client.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <curl/curl.h>
#include <string>

namespace dvtest {

struct Reply {
    long status = 0; // 0: no answer
    QByteArray body;
    QByteArray headers;
};

// One GET; a Connection is reused by passing the same handle (keep-alive).
inline Reply httpGet(CURL* handle, const QByteArray& url, const QList<QByteArray>& headers = {}) {
    Reply reply;
    const auto collect = +[](char* data, size_t size, size_t n, void* out) {
        static_cast<QByteArray*>(out)->append(data, qsizetype(size * n));
        return size * n;
    };
    curl_slist* list = nullptr;
    for (const QByteArray& h : headers)
        list = curl_slist_append(list, h.constData());
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    else
        reply.body = curl_easy_strerror(code);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return reply;
}

inline Reply httpGet(const QByteArray& url, const QList<QByteArray>& headers = {}) {
    CURL* handle = curl_easy_init();
    Reply reply = httpGet(handle, url, headers);
    curl_easy_cleanup(handle);
    return reply;
}

inline QJsonObject json(const Reply& r) {
    return QJsonDocument::fromJson(r.body).object();
}

// dodevavovo-server with its data folder (XDG_DATA_HOME) in a temporary folder, on a free
// port. The same data folder serves every start, so a restart finds the database again.
class ServerProcess {
public:
    explicit ServerProcess(QStringList arguments = {})
        : m_arguments(std::move(arguments)) {}
    ~ServerProcess() { kill(); }

    // Starts it and waits for the line that names its port; false if it did not come.
    bool start(const QStringList& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        m_process.setProcessEnvironment(env);
        // To a file: a pipe that nobody reads while the test waits would stall the server.
        m_process.setStandardErrorFile(logFile(), QIODevice::Append);
        m_logStart = log().size();
        QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
        if (!m_arguments.contains(QStringLiteral("--rate")) &&
            !extra.contains(QStringLiteral("--rate")))
            args << QStringLiteral("--rate") << QStringLiteral("0");
        m_process.start(qEnvironmentVariable("DV_BIN_DIR") + QStringLiteral("/dodevavovo-server"),
                        args + m_arguments + extra);
        static const QRegularExpression listening(
            QStringLiteral("listening on http://127.0.0.1:(\\d+)/"));
        return QTest::qWaitFor(
                   [&] {
                       QTest::qWait(20);
                       const QByteArray text = log().mid(m_logStart);
                       const auto m = listening.match(QString::fromUtf8(text));
                       if (m.hasMatch())
                           m_port = m.captured(1).toInt();
                       return m_port > 0 || m_process.state() == QProcess::NotRunning;
                   },
                   60000) &&
               m_port > 0;
    }

    // Sends a signal and waits for the exit; the exit code, or -1 after a crash.
    int stop(int signal = SIGTERM) {
        ::kill(pid_t(m_process.processId()), signal);
        m_process.waitForFinished(60000);
        m_port = 0;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    void kill() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
        m_port = 0;
    }

    QByteArray url(const QByteArray& path = "/") const {
        return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
    }
    QString serverSetting() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    QByteArray upload(const QByteArray& query) const {
        return url("/gematria/upload.asp?" + query);
    }

    // What it wrote to standard error so far, over every start.
    QByteArray log() const {
        QFile f(logFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString logFile() const { return m_data.filePath(QStringLiteral("server.log")); }
    int port() const { return m_port; }
    QString dataFolder() const { return m_data.path(); }

private:
    QStringList m_arguments;
    QTemporaryDir m_data;
    QProcess m_process;
    qsizetype m_logStart = 0;
    int m_port = 0;
};

struct Run {
    int code;
    QByteArray out;
    QByteArray err;
};

// numyx and its library copied into a folder of their own (where its stores live), with
// its settings in another.
struct Numyx {
    QTemporaryDir dir;
    QTemporaryDir config;
    Numyx() {
        const QString bin = qEnvironmentVariable("DV_BIN_DIR");
        QFile::copy(bin + "/numyx", dir.filePath("numyx"));
        QFile::copy(bin + "/libombrel.so", dir.filePath("libombrel.so"));
        QFile::setPermissions(dir.filePath("numyx"),
                              QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    }
    Run operator()(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.start(dir.filePath("numyx"), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

// The words the server holds for a search, as (word, value, cypher, note, count) lines.
inline QStringList found(const ServerProcess& server, const QByteArray& query) {
    QStringList out;
    const Reply r = httpGet(server.url("/api/words?" + query));
    for (const QJsonValue& v : json(r).value(QStringLiteral("words")).toArray()) {
        const QJsonObject o = v.toObject();
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(o.value("word").toString())
                   .arg(o.value("value").toInt())
                   .arg(o.value("cypher").toString(), o.value("note").toString())
                   .arg(o.value("count").toInt());
    }
    return out;
}

} // namespace dvtest
