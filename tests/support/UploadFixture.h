/*
 * Gives upload tests a real HTTP server in a child process, a port with no listener and a settings
 * folder of their own. The server and the test meet in the log file: the server writes it, and the
 * queries read it afresh on each call, so their results grow as requests arrive. DV_TEST_DIR must
 * be defined as a string literal before this header is included, because the script's path is
 * joined from it.
 */
#pragma once

#include "ArchiveFixture.h"
#include "prefs/PreferenceStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A recording HTTP server process on 127.0.0.1 that answers each request in turn as
// `answers` says (see recording_server.py).
class RecordingServer {
public:
    RecordingServer(const QString& answers, const QString& logFile)
        : m_log(logFile) {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(DV_TEST_DIR "/recording_server.py"), answers, logFile});
        // The first output line is the port. If the process does not start or stays silent for 10
        // seconds, m_port stays 0, which callers can test.
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~RecordingServer() {
        m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

    // Each request: its request line and headers.
    std::vector<QJsonObject> requests() const {
        std::vector<QJsonObject> out;
        for (const QJsonObject& e : entries())
            if (e.contains("line"))
                out.push_back(e);
        return out;
    }
    // How many connections clients opened.
    int connections() const {
        int n = 0;
        for (const QJsonObject& e : entries())
            n += e.contains("connection");
        return n;
    }
    QStringList lines() const {
        QStringList out;
        for (const auto& r : requests())
            out << r.value("line").toString();
        return out;
    }

private:
    // A last line that is only half written parses to an empty object, which has neither key, so
    // requests() and connections() pass over it until a later read finds it whole.
    std::vector<QJsonObject> entries() const {
        std::vector<QJsonObject> out;
        QFile f(m_log);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out.push_back(QJsonDocument::fromJson(line).object());
        return out;
    }

    QProcess m_process;
    QString m_log;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens.
inline int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system for a free one at bind; getsockname then tells which.
    // Closing the socket without listen leaves that port unanswered.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Per-test settings in a temporary XDG_CONFIG_HOME.
struct SettingsHome {
    QTemporaryDir dir;
    // The variable holds for the whole process and for children started later, so this must be
    // built before anything reads the settings.
    SettingsHome() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path())); }
    void set(const QString& name, const QString& value) {
        QVERIFY(dv::productPreferences().WriteString(dv::kPreferencesSection, name, value));
    }
};
