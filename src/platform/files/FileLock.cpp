#include "FileLock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace files {

com::Expected<void> FileLock::lock(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    unlock();
    const QByteArray name = QFile::encodeName(m_path);
    // The file is never removed: removing it while another process waits on it would let
    // that process lock a file nobody else sees.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return com::Failure{com::E_WRITE_FAULT,
                            QStringLiteral("Cannot open the lock file %1: %2")
                                .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)))};
    const Clock::time_point deadline = Clock::now() + timeout;
    // Polls: a blocking flock cannot be bounded. The pause grows so that a long wait
    // costs little, and stays short so that a released lock is taken soon.
    std::chrono::microseconds pause(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return {};
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            return com::Failure{com::E_WRITE_FAULT,
                                QStringLiteral("Cannot lock %1: %2")
                                    .arg(m_path, QString::fromLocal8Bit(std::strerror(err)))};
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            ::close(fd);
            return com::Failure{com::E_LOCK_VIOLATION,
                                QStringLiteral("%1 stayed locked by another program for %2 ms.")
                                    .arg(m_path)
                                    .arg(timeout.count())};
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

void FileLock::unlock() {
    if (m_fd < 0)
        return;
    // Closing the only descriptor releases the lock.
    ::close(m_fd);
    m_fd = -1;
}

} // namespace files
