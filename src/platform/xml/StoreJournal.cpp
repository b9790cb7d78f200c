#include "StoreJournal.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xml {

namespace {

constexpr QByteArrayView kSetKind = "set";
constexpr QByteArrayView kMagic = "dodevavovo-journal 1";

QByteArray pct(const QString& text) {
    return text.toUtf8().toPercentEncoding();
}

QString unpct(QByteArrayView text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toByteArray()));
}

std::optional<std::pair<QString, QString>> decodePair(QByteArrayView token) {
    const qsizetype eq = token.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    return std::pair{unpct(token.first(eq)), unpct(token.sliced(eq + 1))};
}

com::Failure ioFailure(const QString& path, const char* what) {
    return {com::E_WRITE_FAULT,
            QStringLiteral("Cannot %1 the journal %2: %3")
                .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)))};
}

// Reads the whole of fd from offset on.
QByteArray readFrom(int fd, std::int64_t offset) {
    QByteArray out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, off_t(offset + out.size()));
        if (n <= 0)
            return out;
        out.append(buf, qsizetype(n));
    }
}

} // namespace

QByteArray encodeEntry(const JournalEntry& entry) {
    QByteArray line = kSetKind.toByteArray() + ' ' + QByteArray::number(entry.index);
    for (const auto& [name, value] : entry.expect)
        line += " ?" + pct(name) + '=' + pct(value);
    for (const auto& [name, value] : entry.assign)
        line += ' ' + pct(name) + '=' + pct(value);
    return line + '\n';
}

std::optional<JournalEntry> decodeEntry(QByteArrayView line) {
    const QList<QByteArray> tokens = line.toByteArray().split(' ');
    if (tokens.size() < 2 || tokens[0] != kSetKind)
        return std::nullopt;
    JournalEntry entry;
    bool ok = false;
    entry.index = tokens[1].toLongLong(&ok);
    if (!ok || entry.index < 0)
        return std::nullopt;
    for (qsizetype i = 2; i < tokens.size(); ++i) {
        const bool expected = tokens[i].startsWith('?');
        const auto pair = decodePair(QByteArrayView(tokens[i]).sliced(expected ? 1 : 0));
        if (!pair)
            return std::nullopt;
        (expected ? entry.expect : entry.assign).push_back(*pair);
    }
    if (entry.assign.empty())
        return std::nullopt;
    return entry;
}

QByteArray journalHeader(const FileVersion& base) {
    return kMagic.toByteArray() + ' ' + QByteArray::number(base.device) + ' ' +
           QByteArray::number(base.inode) + ' ' + QByteArray::number(base.size) + ' ' +
           QByteArray::number(base.mtimeNs) + '\n';
}

bool StoreJournal::movedOn(Position from) const {
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return from.inode != 0;
    return st.st_ino != from.inode || st.st_size != from.offset;
}

StoreJournal::Tail StoreJournal::read(const FileVersion& base, Position from) const {
    Tail tail;
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return tail;
    struct stat st;
    const QByteArray header = journalHeader(base);
    QByteArray head(header.size(), '\0');
    const bool ours = ::fstat(fd, &st) == 0 &&
                      ::pread(fd, head.data(), size_t(head.size()), 0) == head.size() &&
                      head == header;
    if (!ours) {
        ::close(fd);
        return tail;
    }
    // A journal only grows while it extends one version, so a reader goes on where it
    // stopped; in another file it starts again after the header.
    const std::int64_t start =
        st.st_ino == from.inode && from.offset >= header.size() && from.offset <= st.st_size
            ? from.offset
            : header.size();
    const QByteArray bytes = readFrom(fd, start);
    ::close(fd);
    qsizetype done = 0;
    for (qsizetype nl; (nl = bytes.indexOf('\n', done)) >= 0; done = nl + 1) {
        const auto entry = decodeEntry(QByteArrayView(bytes).sliced(done, nl - done));
        // A damaged line ends what can be trusted.
        if (!entry)
            break;
        tail.entries.push_back(*entry);
    }
    tail.end = {std::uint64_t(st.st_ino), start + done};
    return tail;
}

com::Expected<StoreJournal::Appended>
StoreJournal::append(const FileVersion& base, const std::vector<JournalEntry>& entries) const {
    const QByteArray name = QFile::encodeName(m_path);
    const QByteArray header = journalHeader(base);
    int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        QByteArray head(header.size(), '\0');
        if (::pread(fd, head.data(), size_t(head.size()), 0) != head.size() || head != header) {
            // A journal of an older version (its fold was cut short) is dropped: its
            // entries are in the store file already or belong to a replaced one.
            ::close(fd);
            ::unlink(name.constData());
            fd = -1;
        }
    }
    QByteArray bytes;
    bool created = false;
    if (fd < 0) {
        fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return ioFailure(m_path, "create");
        bytes = header;
        created = true;
    }
    for (const JournalEntry& e : entries)
        bytes += encodeEntry(e);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            const com::Failure failure = ioFailure(m_path, "write");
            // A part of a line is ignored by readers, but the next append must not go on
            // after it: cut the journal back to where this append began.
            struct stat st;
            if (created)
                ::unlink(name.constData());
            else if (::fstat(fd, &st) == 0)
                (void)!::ftruncate(fd, st.st_size - done);
            ::close(fd);
            return failure;
        }
        done += qsizetype(n);
    }
    struct stat st;
    (void)::fstat(fd, &st);
    if (created) {
        // The new name must survive a crash as well as the lines in it.
        const QByteArray folder = QFile::encodeName(m_path.section(u'/', 0, -2));
        if (const int dir = ::open(folder.isEmpty() ? "." : folder.constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return Appended{{std::uint64_t(st.st_ino), std::int64_t(st.st_size)}, fd};
}

void StoreJournal::remove() const {
    ::unlink(QFile::encodeName(m_path).constData());
}

} // namespace xml
