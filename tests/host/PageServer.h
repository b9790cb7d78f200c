#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// An HTTP server process on 127.0.0.1 serving pages written into a temporary folder.
class PageServer {
public:
    PageServer() {
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(DV_TEST_DIR "/page_server.py"), m_dir.path()});
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~PageServer() {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isRunning() const { return m_port > 0; }
    // Writes a page and returns its address.
    QUrl addPage(const QString& name, const QByteArray& html) {
        QFile f(m_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(html);
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
