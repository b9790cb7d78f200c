#pragma once

#include <QString>
#include <chrono>

namespace files {

// An exclusive lock shared by every process, held on a lock file (flock). The kernel drops
// it when its holder exits or is killed, so a lock left behind never blocks: only a live
// holder makes others wait. Two FileLock objects exclude each other even in one process.
class FileLock {
public:
    enum class Result { Locked, TimedOut, CannotOpen };

    explicit FileLock(QString path)
        : m_path(std::move(path)) {}
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the lock file when needed and waits at most timeout for the lock. On failure
    // *error says why and nothing is held.
    Result lock(std::chrono::milliseconds timeout, QString* error = nullptr);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace files
