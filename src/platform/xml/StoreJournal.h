#pragma once

#include "platform/component/Expected.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace xml {

// Which version of a store file a journal extends: the file's identity and content stamp.
// The change time is left out, since renaming a file changes it.
struct FileVersion {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, mtimeNs = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// One change to a store document as its journal records it. `index` counts the element
// children of "root" in the document as the lines before this one leave it; the change
// applies only while that element's attributes still read as `expect`, so a journal can
// never touch another record than the one it names.
struct JournalEntry {
    enum class Kind {
        // Attributes of the element at `index` are set to `assign`.
        SetAttributes,
        // A new element `name` with the attributes `assign`, in order, becomes the last child
        // of "root"; `index` is the place it takes (the count of element children before).
        Append,
        // The element at `index` is removed.
        Remove,
        // Every element child of "root" named `name` gets the attributes `assign`.
        SetEvery,
    };
    using Attributes = std::vector<std::pair<QString, QString>>;

    Kind kind = Kind::SetAttributes;
    std::int64_t index = 0;
    Attributes expect;
    Attributes assign;
    QString name;
};

// One line of the journal, newline included: the kind ("set", "append", "remove", "every"),
// the index (for "every" the element name instead), for "append" the element name, then
// "?name=value" for each expectation and "name=value" for each assignment, every name and
// value percent-encoded, so a line holds no blank or newline of its own. Readers that know
// only "set" stop at the first line of another kind, as at a damaged line.
QByteArray encodeEntry(const JournalEntry& entry);
// The entry of one line without its newline; nothing when the line is not one.
std::optional<JournalEntry> decodeEntry(QByteArrayView line);

// The first line of a journal: which store version it extends.
QByteArray journalHeader(const FileVersion& base);

// The append-only journal beside a store file. Readers take whole lines only: a line that
// an append has not finished (or that a crash cut) is not there yet. Appends happen under
// the store's lock and are synced before append() returns.
class StoreJournal {
public:
    explicit StoreJournal(QString path = {})
        : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }

    // Where a reader stands in the journal: the file it read and how far.
    struct Position {
        std::uint64_t inode = 0;
        std::int64_t offset = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    struct Tail {
        std::vector<JournalEntry> entries;
        Position end;
        // The journal at `from` is shorter than `from`: what the reader took in from it is
        // no longer all there, so it must load again instead of going on.
        bool shrank = false;
    };

    // The entries after `from` of the journal that extends `base`; none (and a null
    // position) when there is no journal for that version.
    Tail read(const FileVersion& base, Position from) const;
    // Whether the journal may hold entries past `from`: a cheap stat for freshness checks.
    bool movedOn(Position from) const;
    // What an append leaves: where the journal ends now, and a descriptor of it that the
    // caller syncs to the disk and closes.
    struct Appended {
        Position end;
        int fd = -1;
    };
    // Appends entries to the journal of `base`, replacing a journal of another version.
    // Once written they survive the process (a kill); they survive the machine once the
    // returned descriptor is synced.
    com::Expected<Appended> append(const FileVersion& base,
                                   const std::vector<JournalEntry>& entries) const;
    // Removes the journal once its entries are in the store file.
    void remove() const;

private:
    QString m_path;
};

} // namespace xml
