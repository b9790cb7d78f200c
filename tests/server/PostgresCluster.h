/*
 * Finds the installed PostgreSQL programs, makes a throwaway cluster with them and gives out
 * connection addresses for its databases. The order is init, start, createDatabase, then address
 * for the client; after a stop, start can bring up the same data folder again. The programs go
 * through run, which turns the outcome into a bool and keeps the output for lastOutput.
 */
#pragma once

// A private PostgreSQL cluster in a temporary folder, reached through a socket in that folder
// only (no TCP). As root its programs run as "nobody", since the server refuses root.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

namespace dvtest {

class PostgresCluster {
public:
    PostgresCluster() {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The last folder that has an initdb wins: with 14 and 16 installed, 16 is used.
        for (const QString& v : versions)
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v)))
                m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(v);
        // A QTemporaryDir is open to its owner only, so the user nobody has to own it before
        // initdb can write there. m_ok also stays false when not root, which is why init looks at
        // it only as root.
        if (geteuid() == 0)
            if (const passwd* nobody = getpwnam("nobody"))
                m_ok = chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid,
                             nobody->pw_gid) == 0;
    }
    ~PostgresCluster() {
        // This runs before m_dir is destroyed, so the server is told to stop before its folder is
        // deleted.
        if (m_running)
            run(QStringLiteral("pg_ctl"), {"-D", dataDir(), "-m", "immediate", "stop"});
    }

    // Where initdb comes from; empty when PostgreSQL is not installed.
    QString binFolder() const { return m_bin; }

    bool init() {
        return !m_bin.isEmpty() && (geteuid() != 0 || m_ok) &&
               run(QStringLiteral("initdb"), {"-D", dataDir(), "-E", "UTF8", "--locale=C", "-A",
                                              "trust", "-U", "dv", "--no-sync"});
    }
    bool start() {
        // With TCP off the port only names the socket file, so clusters in different folders can
        // all use 5432.
        m_running = run(QStringLiteral("pg_ctl"),
                        {"-D", dataDir(), "-l", m_dir.filePath("postgres.log"), "-w", "-o",
                         "-k " + m_dir.path() + " -c listen_addresses='' -p 5432 -F", "start"});
        return m_running;
    }
    bool stop() {
        // After a failed stop m_running is true, so the destructor tries once more.
        m_running = !run(QStringLiteral("pg_ctl"), {"-D", dataDir(), "-m", "fast", "-w", "stop"});
        return !m_running;
    }
    bool createDatabase(const QString& name) {
        return run(QStringLiteral("createdb"),
                   {"-h", m_dir.path(), "-p", "5432", "-U", "dv", name});
    }
    // The server's --database for one database of the cluster.
    QString address(const QString& name) const {
        return QStringLiteral("postgresql://dv@/%1?host=%2&port=5432").arg(name, m_dir.path());
    }
    QString lastOutput() const { return m_output; }

private:
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }

    bool run(const QString& program, const QStringList& args) {
        QProcess p;
        // The user nobody may have no access to the caller's working folder, but owns this one.
        p.setWorkingDirectory(m_dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{"-u", "nobody", "--", m_bin + program} + args);
        else
            p.start(m_bin + program, args);
        const bool done = p.waitForFinished(120000);
        m_output = QString::fromLocal8Bit(p.readAll());
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_output;
    bool m_ok = false;
    bool m_running = false;
};

} // namespace dvtest
