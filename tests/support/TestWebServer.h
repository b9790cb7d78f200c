#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace dvtest {

// An HTTP server on 127.0.0.1 at a free port, serving the pages written into its own
// temporary folder. The system's interpreter runs it, not a wrapper script: killing the
// process stops the server.
class TestWebServer {
public:
    TestWebServer() {
        QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
        if (python.isEmpty())
            python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        m_process.start(python, {QStringLiteral("-u"), QStringLiteral("-c"),
                                 QString::fromLatin1(kServer), m_dir.path()});
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~TestWebServer() {
        m_process.kill();
        m_process.waitForFinished();
    }
    TestWebServer(const TestWebServer&) = delete;
    TestWebServer& operator=(const TestWebServer&) = delete;

    bool isRunning() const { return m_port > 0; }
    // "http://127.0.0.1:<port>"
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Writes a page and returns its address.
    QUrl addPage(const QString& name, const QByteArray& html) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(html);
        return QUrl(origin() + QLatin1Char('/') + name);
    }

private:
    // Serves the folder given as its argument; prints the port on its first line.
    static constexpr char kServer[] =
        "import functools, http.server, sys\n"
        "handler = functools.partial(http.server.SimpleHTTPRequestHandler,"
        " directory=sys.argv[1])\n"
        "handler.log_message = lambda *args: None\n"
        "with http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler) as server:\n"
        "    print(server.server_port, flush=True)\n"
        "    server.serve_forever()\n";

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace dvtest
