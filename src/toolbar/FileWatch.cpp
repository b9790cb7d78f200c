/*
 * Calls back when the file at a path is created, replaced, changed or removed. Signals from the
 * folder and from the file both lead to check, which compares the file's present version with the
 * last one seen, so other changes in the folder stay silent.
 */
#include "FileWatch.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace dv {

FileWatch::FileWatch(const QString& path, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_path(QFileInfo(path).absoluteFilePath())
    , m_changed(std::move(changed)) {
    // Taken before the watches are set, so a change made in between still differs from it at the
    // next check.
    m_version = current();
    m_watcher.addPath(QFileInfo(m_path).absolutePath());
    if (m_version.exists)
        m_watcher.addPath(m_path);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatch::check);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::check);
}

FileWatch::Version FileWatch::current() const {
    struct stat st {};
    Version v;
    // A file that cannot be read by stat gives the default version, so its removal and its return
    // each count as a change.
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return v;
    v.exists = true;
    v.device = st.st_dev;
    v.inode = st.st_ino;
    v.size = st.st_size;
    v.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return v;
}

void FileWatch::check() {
    const Version now = current();
    // A rename leaves the watch on the old file: watch the one the path names now.
    if (now.inode != m_version.inode || !m_watcher.files().contains(m_path)) {
        m_watcher.removePath(m_path);
        if (now.exists)
            m_watcher.addPath(m_path);
    }
    if (now == m_version)
        return;
    // Stored before the callback, so a check that runs during it does not report the same version
    // again.
    m_version = now;
    if (m_changed)
        m_changed();
}

} // namespace dv
