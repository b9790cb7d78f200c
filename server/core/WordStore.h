#pragma once

#include "Upload.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <variant>

class QSqlDriver;

namespace dv::server {

// Where the words live: one SQLite file, or a PostgreSQL database that several servers share.
struct DatabaseConfig {
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString sqlitePath;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString name;
    QString options;

    // The address without its password, for messages.
    QString displayName() const;
};

// Reads --database: "postgresql://user@host:port/name?host=/socket/dir", "sqlite:PATH" or
// a plain file path. An empty text means the SQLite file at defaultSqlitePath.
std::variant<DatabaseConfig, QString> parseDatabaseArgument(const QString& text,
                                                            const QString& defaultSqlitePath);

// One stored word with its counts; times are milliseconds since the epoch.
struct WordRow {
    qint64 id = 0;
    QString word;
    std::int32_t value = 0;
    QString cypher;
    QString note;
    qint64 seen = 0;
    qint64 firstSeen = 0;
    qint64 lastSeen = 0;
};

// A search; every criterion is optional, newest words first.
struct Search {
    std::optional<std::int32_t> value;
    QString cypher;     // empty: any cypher
    QString wordPrefix; // empty: any word; matched without regard to case
    int limit = 50;
    int offset = 0;
};

struct SearchResult {
    QList<WordRow> rows;
    bool more = false; // another page follows
};

struct CypherCount {
    QString cypher;
    qint64 words = 0;
    qint64 uploads = 0;
};

struct Stats {
    qint64 words = 0;
    qint64 uploads = 0;
    QList<CypherCount> cyphers;
};

// An upload with what the store finds it by, worked out on the caller's thread so that the
// one writer thread does not.
struct KeyedUpload {
    explicit KeyedUpload(const Upload& upload);
    const Upload* upload;
    QByteArray digest; // of the four fields: the same digest is the same upload
    QString key;       // the folded word, cut to the length the word index holds
    // The texts in UTF-8, as SQLite keeps them.
    QByteArray word8, key8, cypher8, note8;
};

// What a checkpoint of SQLite's log did, in pages; -1 when the database keeps no log.
struct CheckpointResult {
    bool busy = false; // another connection kept it from finishing
    int logPages = -1;
    int checkpointedPages = -1;
};

// The database through Qt SQL. Every thread that calls it gets a connection of its own,
// opened on first use and reopened after a failure, so a database that went away is found
// again once it is back.
class WordStore {
public:
    explicit WordStore(DatabaseConfig config);
    ~WordStore();
    WordStore(const WordStore&) = delete;
    WordStore& operator=(const WordStore&) = delete;

    const DatabaseConfig& config() const { return config_; }

    // Creates the database (and the SQLite file's folder) and brings its schema up to date.
    std::optional<QString> migrate();

    // The schema version the database is at, or an error text.
    std::variant<int, QString> schemaVersion();

    // Stores the words in one transaction: a word already stored with the same value,
    // cypher and note raises its count and last-seen time instead. nullopt once committed.
    std::optional<QString> commit(const QList<Upload>& uploads, qint64 nowMs);
    std::optional<QString> commit(const QList<const KeyedUpload*>& uploads, qint64 nowMs);

    // Appends the words to the staging table in one transaction: a commit that writes the
    // table's last page or two instead of pages of every index. They are committed, but
    // counted and found only once mergeStaged() has moved them. PostgreSQL: commit().
    std::optional<QString> stage(const QList<const KeyedUpload*>& uploads, qint64 nowMs);

    // Whether the driver's handles belong to the SQLite this code calls: not for a driver
    // built with a copy of its own, whose words stage() then stores as commit() does.
    static bool sharesThisSqlite(const QSqlDriver& driver);

    // Moves every staged word into the words table, counted as commit() counts, in one
    // transaction; how many staged rows it moved. Nothing to do on PostgreSQL.
    std::variant<qint64, QString> mergeStaged();

    std::variant<SearchResult, QString> search(const Search& search);
    std::variant<Stats, QString> stats();

    // Whether the database answers.
    bool healthy();

    // From now on SQLite connections leave checkpoints to checkpoint(), so that the commit
    // that fills the log does not wait for the copy and its syncs. No effect on PostgreSQL.
    void leaveCheckpointsToCaller();

    // Copies the committed pages of SQLite's log into the database file, on the calling
    // thread's connection. Passive does not wait for anyone; Restart waits for the writers
    // and readers, so that the next commit writes the log from its start again.
    enum class CheckpointMode { Passive, Restart };
    std::variant<CheckpointResult, QString> checkpoint(CheckpointMode mode);

    // Closes the calling thread's connection; a thread that used the store calls it before
    // it ends.
    void closeThreadConnection();

    // Closes every connection left; call when no other thread uses the store any more.
    void closeAll();

    // The newest schema this build knows.
    static int latestSchemaVersion();

private:
    QString connectionName() const;
    // The calling thread's open connection, or an empty name and the error text.
    QString open(QString* error);
    void dropConnection(const QString& name);

    DatabaseConfig config_;
    QString prefix_;
    QMutex mutex_;
    QSet<QString> connections_;
    std::atomic<bool> callerCheckpoints_{false};
};

} // namespace dv::server
