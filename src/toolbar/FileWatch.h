#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <sys/types.h>

namespace dv {

// Tells when a file is replaced or changed, by this process or any other. Stores are
// saved by renaming a new file over the old one, so the folder is watched as well as the
// file, and only a new version of the file itself (inode, size or time) counts.
class FileWatch : public QObject {
    Q_OBJECT
public:
    FileWatch(const QString& path, std::function<void()> changed, QObject* parent = nullptr);

private:
    struct Version {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        friend bool operator==(const Version&, const Version&) = default;
    };
    Version current() const;
    void check();

    QString m_path;
    std::function<void()> m_changed;
    QFileSystemWatcher m_watcher;
    Version m_version;
};

} // namespace dv
