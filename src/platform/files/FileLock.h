#pragma once

#include "platform/component/Expected.h"

#include <QString>
#include <chrono>

namespace files {

// An exclusive lock shared by every process, held on a lock file (flock). The kernel drops
// it when its holder exits or is killed, so a lock left behind never blocks: only a live
// holder makes others wait. Two FileLock objects exclude each other even in one process.
class FileLock {
public:
    explicit FileLock(QString path)
        : m_path(std::move(path)) {}
    ~FileLock() { unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the lock file when needed and waits at most timeout for the lock. On failure
    // nothing is held: E_LOCK_VIOLATION when another holder kept it past timeout,
    // E_WRITE_FAULT when the lock file cannot be opened or locked at all.
    com::Expected<void> lock(std::chrono::milliseconds timeout);
    void unlock();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace files
