/*
 * Turns changes to a store document into lines of text and keeps them in a journal file tied to
 * one version of the store. The header line carries that tie: read() gives nothing when it differs
 * from the version asked for, and append() replaces such a file. decodeEntry() undoes
 * encodeEntry() and refuses lines whose parts do not fit their kind. A Position pairs an inode
 * with a byte offset, so that a reader can go on where it stopped. append() relies on its caller
 * to hold the store's lock, then to sync and close the descriptor it returns.
 */
#include "StoreJournal.h"

#include "XmlDocument.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xml {

namespace {

constexpr QByteArrayView kSetKind = "set";
constexpr QByteArrayView kAppendKind = "append";
constexpr QByteArrayView kRemoveKind = "remove";
constexpr QByteArrayView kEveryKind = "every";
// Changing this text makes read() ignore the journals already on disk and append() replace them.
constexpr QByteArrayView kMagic = "dodevavovo-journal 1";

// Escapes all but ASCII letters, digits and '-', '.', '_', '~', so a blank, '=', '?' or newline in
// the text cannot be taken for a mark of the line format: "a b=1" becomes a%20b%3D1.
QByteArray pct(const QString& text) {
    return text.toUtf8().toPercentEncoding();
}

QString unpct(QByteArrayView text) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toByteArray());
    return textOfUtf8(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The first '=' is the separator, because pct() escapes any other. An empty value is allowed but
// an empty name is not: "a=" is a pair, "=a" is none.
std::optional<std::pair<QString, QString>> decodePair(QByteArrayView token) {
    const qsizetype eq = token.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    return std::pair{unpct(token.first(eq)), unpct(token.sliced(eq + 1))};
}

// Reads errno, so callers build the failure before close(), unlink() or ftruncate() can overwrite
// it.
com::Failure ioFailure(const QString& path, const char* what) {
    // One arg() call with all three texts fills the places in a single pass, so a "%3" inside the
    // path stays as it is.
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

// A writer killed inside an append leaves part of a line at the end: readers ignore it, but
// a line appended after it would be glued to it and read as damaged. Cuts the journal back
// to its last whole line; the caller holds the store's lock.
bool cutPartialLine(int fd, std::int64_t headerSize) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    std::int64_t end = st.st_size;
    char last = '\n';
    if (end <= headerSize || (::pread(fd, &last, 1, off_t(end - 1)) == 1 && last == '\n'))
        return true;
    char buf[4096];
    while (end > headerSize) {
        const std::int64_t from = std::max(headerSize, end - std::int64_t(sizeof buf));
        const ssize_t n = ::pread(fd, buf, size_t(end - from), off_t(from));
        if (n != end - from)
            return false;
        // buf[i - 1] lies at from + i - 1, so from + i is the first byte after the newline. With a
        // 40-byte header and a size of 100, a last newline at byte 79 is found at i = 40 and the
        // file is cut to 80 bytes.
        for (ssize_t i = n; i > 0; --i)
            if (buf[i - 1] == '\n')
                return ::ftruncate(fd, off_t(from + i)) == 0;
        end = from;
    }
    // No newline follows the header, so the partial line is the only one and just the header
    // stays.
    return ::ftruncate(fd, off_t(headerSize)) == 0;
}

} // namespace

// Setting state to done on element 2 while its id reads 7 gives "set 2 ?id=7 state=done". Nothing
// is checked here: an entry whose lists do not fit its kind is still written, and readers then
// stop at its line.
QByteArray encodeEntry(const JournalEntry& entry) {
    QByteArray line;
    switch (entry.kind) {
    case JournalEntry::Kind::SetAttributes:
        line = kSetKind.toByteArray() + ' ' + QByteArray::number(entry.index);
        break;
    case JournalEntry::Kind::Append:
        line = kAppendKind.toByteArray() + ' ' + QByteArray::number(entry.index) + ' ' +
               pct(entry.name);
        break;
    case JournalEntry::Kind::Remove:
        line = kRemoveKind.toByteArray() + ' ' + QByteArray::number(entry.index);
        break;
    case JournalEntry::Kind::SetEvery:
        line = kEveryKind.toByteArray() + ' ' + pct(entry.name);
        break;
    }
    for (const auto& [name, value] : entry.expect)
        line += " ?" + pct(name) + '=' + pct(value);
    for (const auto& [name, value] : entry.assign)
        line += ' ' + pct(name) + '=' + pct(value);
    return line + '\n';
}

std::optional<JournalEntry> decodeEntry(QByteArrayView line) {
    const QList<QByteArray> tokens = line.toByteArray().split(' ');
    if (tokens.size() < 2)
        return std::nullopt;
    JournalEntry entry;
    // The first token after the fixed ones: 2, or 3 for an append, which has both an index and a
    // name.
    qsizetype next = 2;
    const QByteArray& kind = tokens[0];
    if (kind == kEveryKind) {
        entry.kind = JournalEntry::Kind::SetEvery;
        entry.name = unpct(tokens[1]);
    } else {
        if (kind == kSetKind)
            entry.kind = JournalEntry::Kind::SetAttributes;
        else if (kind == kAppendKind)
            entry.kind = JournalEntry::Kind::Append;
        else if (kind == kRemoveKind)
            entry.kind = JournalEntry::Kind::Remove;
        else
            return std::nullopt;
        bool ok = false;
        entry.index = tokens[1].toLongLong(&ok);
        if (!ok || entry.index < 0)
            return std::nullopt;
        if (entry.kind == JournalEntry::Kind::Append) {
            if (tokens.size() < 3)
                return std::nullopt;
            entry.name = unpct(tokens[2]);
            next = 3;
        }
    }
    for (qsizetype i = next; i < tokens.size(); ++i) {
        // pct() writes a '?' inside a name as %3F, so a bare one at the start can only mark an
        // expectation.
        const bool expected = tokens[i].startsWith('?');
        const auto pair = decodePair(QByteArrayView(tokens[i]).sliced(expected ? 1 : 0));
        if (!pair)
            return std::nullopt;
        (expected ? entry.expect : entry.assign).push_back(*pair);
    }
    // A set needs assignments, an append or every takes no expectations, and a remove takes no
    // assignments. An append without attributes is valid, an every without them is not.
    switch (entry.kind) {
    case JournalEntry::Kind::SetAttributes:
        return entry.assign.empty() ? std::nullopt : std::optional(entry);
    case JournalEntry::Kind::Append:
    case JournalEntry::Kind::SetEvery:
        if (entry.name.isEmpty() || !entry.expect.empty())
            return std::nullopt;
        return entry.kind == JournalEntry::Kind::SetEvery && entry.assign.empty()
                   ? std::nullopt
                   : std::optional(entry);
    case JournalEntry::Kind::Remove:
        return entry.assign.empty() ? std::optional(entry) : std::nullopt;
    }
    return std::nullopt;
}

// The length varies with the digits of the numbers, so entries start at the size of this header
// and not at a fixed offset.
QByteArray journalHeader(const FileVersion& base) {
    return kMagic.toByteArray() + ' ' + QByteArray::number(base.device) + ' ' +
           QByteArray::number(base.inode) + ' ' + QByteArray::number(base.size) + ' ' +
           QByteArray::number(base.mtimeNs) + '\n';
}

// A null position stands for no journal, so a missing file counts as moved on only for a reader
// that had a position in one. True does not promise new entries: an unfinished line also makes the
// size differ from the offset.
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
    // The header's newline is compared too, so a last number of 12 does not match a file that has
    // 123 there.
    const bool ours = ::fstat(fd, &st) == 0 &&
                      ::pread(fd, head.data(), size_t(head.size()), 0) == head.size() &&
                      head == header;
    if (!ours) {
        ::close(fd);
        return tail;
    }
    // A journal only grows while it extends one version, so a reader goes on where it
    // stopped; in another file it starts again after the header.
    if (st.st_ino == from.inode && from.offset > st.st_size) {
        ::close(fd);
        tail.shrank = true;
        return tail;
    }
    const std::int64_t start =
        st.st_ino == from.inode && from.offset >= header.size() && from.offset <= st.st_size
            ? from.offset
            : header.size();
    const QByteArray bytes = readFrom(fd, start);
    ::close(fd);
    // Counts only whole lines that decoded, so the end position stays before an unfinished or
    // damaged line and the next read() looks at it again. Starting at 40, two lines of 30 bytes
    // and 10 bytes of a third give an end of 100.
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
        } else if (!cutPartialLine(fd, header.size())) {
            const com::Failure failure = ioFailure(m_path, "repair");
            ::close(fd);
            return failure;
        }
    }
    QByteArray bytes;
    bool created = false;
    if (fd < 0) {
        // O_EXCL makes this fail if the name still exists, so a second header never lands in a
        // journal that could not be opened or unlinked above.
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
            // If 30 of 80 bytes reached a journal of 500, its size is 530 now and st_size - done
            // gives back 500. A file created here goes entirely, since even its header may be
            // incomplete.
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
    // The descriptor now belongs to the caller, and the lines are written but not yet synced.
    // Passing this end to read() skips the entries just appended.
    return Appended{{std::uint64_t(st.st_ino), std::int64_t(st.st_size)}, fd};
}

void StoreJournal::remove() const {
    ::unlink(QFile::encodeName(m_path).constData());
}

} // namespace xml
