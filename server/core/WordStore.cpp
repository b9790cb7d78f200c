#include "WordStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <atomic>
#include <dlfcn.h>
#include <map>
#include <sqlite3.h>
#include <utility>

namespace dv::server {

namespace {

using Kind = DatabaseConfig::Kind;

// Longest folded prefix of a word that the word index holds; a longer prefix search is
// cut to it.
constexpr qsizetype wordKeyLength = 256;

// Number of a migration and its statements, the same schema in both dialects.
struct Migration {
    int version;
    QStringList sqlite;
    QStringList postgres;
};

const QList<Migration>& migrations() {
    static const QList<Migration> list = {
        {1,
         {QStringLiteral("CREATE TABLE words (id INTEGER PRIMARY KEY AUTOINCREMENT, digest BLOB "
                         "NOT NULL UNIQUE, word TEXT NOT NULL, word_key TEXT NOT NULL, value "
                         "INTEGER NOT NULL, cypher TEXT NOT NULL, note TEXT NOT NULL, seen "
                         "INTEGER NOT NULL, first_seen INTEGER NOT NULL, last_seen INTEGER NOT "
                         "NULL)"),
          QStringLiteral("CREATE INDEX words_value ON words (value, id)"),
          QStringLiteral("CREATE INDEX words_cypher_value ON words (cypher, value, id)"),
          QStringLiteral("CREATE INDEX words_word ON words (word_key, id)")},
         // "C" ordering keeps the prefix range of the word index a plain byte range.
         {QStringLiteral("CREATE TABLE words (id BIGSERIAL PRIMARY KEY, digest BYTEA NOT NULL "
                         "UNIQUE, word TEXT NOT NULL, word_key TEXT COLLATE \"C\" NOT NULL, "
                         "value INTEGER NOT NULL, cypher TEXT NOT NULL, note TEXT NOT NULL, seen "
                         "BIGINT NOT NULL, first_seen BIGINT NOT NULL, last_seen BIGINT NOT "
                         "NULL)"),
          QStringLiteral("CREATE INDEX words_value ON words (value, id)"),
          QStringLiteral("CREATE INDEX words_cypher_value ON words (cypher, value, id)"),
          QStringLiteral("CREATE INDEX words_word ON words (word_key, id)")}},
        // The counts per cypher, kept up to date by every commit: counting them from the
        // words is a scan of the whole table.
        {2,
         {QStringLiteral("CREATE TABLE cypher_counts (cypher TEXT PRIMARY KEY, words INTEGER NOT "
                         "NULL, uploads INTEGER NOT NULL)"),
          QStringLiteral("INSERT INTO cypher_counts SELECT cypher, COUNT(*), SUM(seen) FROM words "
                         "GROUP BY cypher")},
         {QStringLiteral("CREATE TABLE cypher_counts (cypher TEXT PRIMARY KEY, words BIGINT NOT "
                         "NULL, uploads BIGINT NOT NULL)"),
          QStringLiteral("INSERT INTO cypher_counts SELECT cypher, COUNT(*), SUM(seen) FROM words "
                         "GROUP BY cypher")}},
        // Duplicates are found through the word index, (word_key, digest) being as unique as
        // the digest alone: a word then writes one randomly placed index page fewer. SQLite
        // cannot drop a column's UNIQUE, so its table is rebuilt, without AUTOINCREMENT (no
        // word is ever deleted, so ids still only grow), which wrote a page per commit.
        {3,
         {QStringLiteral("CREATE TABLE words_new (id INTEGER PRIMARY KEY, digest BLOB NOT NULL, "
                         "word TEXT NOT NULL, word_key TEXT NOT NULL, value INTEGER NOT NULL, "
                         "cypher TEXT NOT NULL, note TEXT NOT NULL, seen INTEGER NOT NULL, "
                         "first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL)"),
          QStringLiteral("INSERT INTO words_new (id, digest, word, word_key, value, cypher, note, "
                         "seen, first_seen, last_seen) SELECT id, digest, word, word_key, value, "
                         "cypher, note, seen, first_seen, last_seen FROM words ORDER BY id"),
          QStringLiteral("DROP TABLE words"),
          QStringLiteral("ALTER TABLE words_new RENAME TO words"),
          QStringLiteral("CREATE INDEX words_value ON words (value, id)"),
          QStringLiteral("CREATE INDEX words_cypher_value ON words (cypher, value, id)"),
          QStringLiteral("CREATE UNIQUE INDEX words_word ON words (word_key, digest)")},
         {QStringLiteral("ALTER TABLE words DROP CONSTRAINT words_digest_key"),
          QStringLiteral("DROP INDEX words_word"),
          QStringLiteral("CREATE UNIQUE INDEX words_word ON words (word_key, digest)")}},
        // One value index instead of two, so each stored word writes one index page fewer.
        // (value, id, cypher) gives a value's words newest first with or without a cypher,
        // the cypher read from the index entry: (value, cypher, id) would sort all of a
        // value's rows when no cypher is given. A cypher alone is read newest first from the
        // table.
        {4,
         {QStringLiteral("DROP INDEX words_value"), QStringLiteral("DROP INDEX words_cypher_value"),
          QStringLiteral("CREATE INDEX words_value ON words (value, id, cypher)")},
         {QStringLiteral("DROP INDEX words_value"), QStringLiteral("DROP INDEX words_cypher_value"),
          QStringLiteral("CREATE INDEX words_value ON words (value, id, cypher)")}},
        // SQLite's writer commits each group here, at the table's tail with no index, and
        // moves the rows into words in large transactions, so that an index page is written
        // once for many words. PostgreSQL's servers share one database and each must see the
        // others' words at once: they store into words directly.
        {5,
         {QStringLiteral("CREATE TABLE staged_words (id INTEGER PRIMARY KEY, digest BLOB NOT NULL, "
                         "word TEXT NOT NULL, word_key TEXT NOT NULL, value INTEGER NOT NULL, "
                         "cypher TEXT NOT NULL, note TEXT NOT NULL, seen INTEGER NOT NULL, at "
                         "INTEGER NOT NULL)")},
         {}},
    };
    return list;
}

QString cutKey(QString key) {
    if (key.size() > wordKeyLength) {
        qsizetype n = wordKeyLength;
        if (key[n - 1].isHighSurrogate())
            --n;
        key.truncate(n);
    }
    return key;
}

QString wordKey(const QString& word) {
    return cutKey(word.toCaseFolded());
}

QByteArray digest(const Upload& u) {
    // NUL cannot stand in a stored text, so the joined fields cannot collide.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(u.word.toUtf8());
    h.addData(QByteArrayView("\0", 1));
    h.addData(QByteArray::number(u.value));
    h.addData(QByteArrayView("\0", 1));
    h.addData(u.cypher.toUtf8());
    h.addData(QByteArrayView("\0", 1));
    h.addData(u.note.toUtf8());
    return h.result();
}

// A null text would be bound as SQL NULL; every stored text is a (maybe empty) string.
QString nonNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

QString describe(const QSqlError& e) {
    const QString text = e.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

std::atomic<int> storeCounter{0};

// Rows per upsert statement: a group is stored by a few statements of these sizes (13 rows:
// 8 + 4 + 1), each one a single pass of the database's engine.
constexpr qsizetype maxRowsPerUpsert = 64;

// The writer's statements, prepared once per connection: a group's commit then parses no SQL.
// A statement on SQLite's own interface, finalized with its owner (before the connection
// closes).
struct NativeStatement {
    sqlite3_stmt* stmt = nullptr;
    NativeStatement() = default;
    NativeStatement(NativeStatement&& other) noexcept
        : stmt(std::exchange(other.stmt, nullptr)) {}
    NativeStatement& operator=(NativeStatement&&) = delete;
    ~NativeStatement() { sqlite3_finalize(stmt); }
};

struct WriterStatements {
    std::map<qsizetype, QSqlQuery> upserts; // by rows per statement
    QSqlQuery count;
    QSqlQuery begin; // SQLite only: PostgreSQL cannot prepare BEGIN and COMMIT
    QSqlQuery commit;
    // The staging path, on SQLite's own interface: Qt's statements cost a QVariant and a
    // conversion from UTF-16 per value, a large share of the writer's time per group.
    std::map<qsizetype, NativeStatement> stages; // by rows per statement
    NativeStatement nativeBegin;
    NativeStatement nativeCommit;
};
thread_local std::map<QString, WriterStatements> writerStatements;

// The calling thread's prepared statements on db; nullptr, and why in *error, when one
// cannot be prepared.
WriterStatements* writerStatementsFor(const QSqlDatabase& db, bool sqlite, QString* error) {
    const QString name = db.connectionName();
    auto found = writerStatements.find(name);
    if (found != writerStatements.end())
        return &found->second;
    WriterStatements w{{}, QSqlQuery(db), QSqlQuery(db), QSqlQuery(db), {}, {}, {}};
    const auto prepare = [&](QSqlQuery& q, const QString& sql) {
        if (q.prepare(sql))
            return true;
        *error = describe(q.lastError());
        return false;
    };
    if (!prepare(w.count,
                 QStringLiteral("INSERT INTO cypher_counts (cypher, words, uploads) VALUES (?, ?, "
                                "?) ON CONFLICT (cypher) DO UPDATE SET words = cypher_counts.words "
                                "+ excluded.words, uploads = cypher_counts.uploads + "
                                "excluded.uploads")) ||
        (sqlite && !prepare(w.begin, QStringLiteral("BEGIN IMMEDIATE"))) ||
        (sqlite && !prepare(w.commit, QStringLiteral("COMMIT"))))
        return nullptr;
    return &writerStatements.emplace(name, std::move(w)).first->second;
}

// Stores `rows` words at once; a word sent twice in one group arrives as one row with its
// count. The rows come back as (digest, seen), in no set order.
QString upsertSql(qsizetype rows) {
    QString sql = QStringLiteral("INSERT INTO words (digest, word, word_key, value, cypher, note, "
                                 "seen, first_seen, last_seen) VALUES ");
    for (qsizetype i = 0; i < rows; ++i)
        sql += i ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                 : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return sql + QStringLiteral(" ON CONFLICT (word_key, digest) DO UPDATE SET seen = words.seen + "
                                "excluded.seen, last_seen = excluded.last_seen RETURNING digest, "
                                "seen");
}

// Appends `rows` words to staged_words at once.
QString stageSql(qsizetype rows) {
    QString sql = QStringLiteral("INSERT INTO staged_words (digest, word, word_key, value, cypher, "
                                 "note, seen, at) VALUES ");
    for (qsizetype i = 0; i < rows; ++i)
        sql += i ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?)")
                 : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
    return sql;
}

// One row per distinct word of a group, with how often the group brought it.
struct GroupRow {
    const KeyedUpload* keyed;
    qint64 sent;
    bool added = false;
};

QList<GroupRow> distinctRows(const QList<const KeyedUpload*>& uploads,
                             QHash<QByteArray, qsizetype>* index) {
    index->reserve(uploads.size());
    QList<GroupRow> rows;
    rows.reserve(uploads.size());
    for (const KeyedUpload* k : uploads) {
        const auto it = index->constFind(k->digest);
        if (it == index->constEnd()) {
            index->insert(k->digest, rows.size());
            rows.append(GroupRow{k, 1});
        } else {
            ++rows[*it].sent;
        }
    }
    return rows;
}

// Statement sizes for n rows: 64, 32, ... 1, largest first.
qsizetype chunkFor(qsizetype n) {
    qsizetype size = maxRowsPerUpsert;
    while (size > n)
        size /= 2;
    return size;
}

} // namespace

QString DatabaseConfig::displayName() const {
    if (kind == Kind::Sqlite)
        return sqlitePath;
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setHost(host.startsWith(u'/') ? QString() : host);
    if (port > 0)
        url.setPort(port);
    url.setPath(u'/' + name);
    QString shown = url.toString();
    if (host.startsWith(u'/'))
        shown += QStringLiteral("?host=") + host;
    return shown;
}

std::variant<DatabaseConfig, QString> parseDatabaseArgument(const QString& text,
                                                            const QString& defaultSqlitePath) {
    DatabaseConfig c;
    if (text.isEmpty()) {
        c.sqlitePath = defaultSqlitePath;
        return c;
    }
    if (text.startsWith(QLatin1StringView("postgresql://")) ||
        text.startsWith(QLatin1StringView("postgres://"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid())
            return QStringLiteral("not a valid database address: %1").arg(url.errorString());
        c.kind = Kind::Postgres;
        c.host = url.host();
        c.port = url.port(-1);
        c.user = url.userName();
        c.password = url.password();
        c.name = url.path().mid(1);
        QStringList options;
        const QUrlQuery query(url);
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key == QLatin1StringView("host"))
                c.host = value;
            else if (key == QLatin1StringView("port"))
                c.port = value.toInt();
            else if (key == QLatin1StringView("sslmode") ||
                     key == QLatin1StringView("connect_timeout") ||
                     key == QLatin1StringView("application_name"))
                options << key + u'=' + value;
            else
                return QStringLiteral("unknown database option: %1").arg(key);
        }
        if (!options.contains(QLatin1StringView("connect_timeout"), Qt::CaseInsensitive))
            options << QStringLiteral("connect_timeout=5");
        c.options = options.join(u';');
        if (c.name.isEmpty())
            return QStringLiteral("the database address names no database");
        return c;
    }
    c.sqlitePath = text.startsWith(QLatin1StringView("sqlite:")) ? text.mid(7) : text;
    if (c.sqlitePath.isEmpty())
        return QStringLiteral("the database address names no file");
    return c;
}

WordStore::WordStore(DatabaseConfig config)
    : config_(std::move(config))
    , prefix_(QStringLiteral("dvserver%1-").arg(storeCounter++)) {}

WordStore::~WordStore() {
    closeAll();
}

int WordStore::latestSchemaVersion() {
    return migrations().last().version;
}

QString WordStore::connectionName() const {
    return prefix_ + QString::number(quintptr(QThread::currentThreadId()), 16);
}

QString WordStore::open(QString* error) {
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return name;
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            config_.kind == Kind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
            name);
        if (!db.isValid()) {
            QSqlDatabase::removeDatabase(name);
            *error = QStringLiteral("the Qt SQL driver for this database is not installed");
            return {};
        }
        if (config_.kind == Kind::Sqlite) {
            db.setDatabaseName(config_.sqlitePath);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        } else {
            db.setHostName(config_.host);
            if (config_.port > 0)
                db.setPort(config_.port);
            db.setUserName(config_.user);
            db.setPassword(config_.password);
            db.setDatabaseName(config_.name);
            db.setConnectOptions(config_.options);
        }
        QMutexLocker lock(&mutex_);
        connections_.insert(name);
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.open()) {
        *error = describe(db.lastError());
        return {};
    }
    if (config_.kind == Kind::Sqlite) {
        QSqlQuery q(db);
        // In WAL mode a commit survives a crash of the server; a crash of the machine may
        // lose the last commits but never damages the file. A sync per commit (FULL) cut
        // the upload rate to a fifth on this machine.
        for (const char* pragma :
             {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA cache_size=-16384"}) {
            if (!q.exec(QLatin1StringView(pragma))) {
                *error = describe(q.lastError());
                db.close();
                return {};
            }
        }
        // The log is written from its start again after a checkpoint; one that a burst grew
        // is cut back to this size then.
        if (!q.exec(QStringLiteral("PRAGMA journal_size_limit=67108864")) ||
            (callerCheckpoints_ && !q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")))) {
            *error = describe(q.lastError());
            db.close();
            return {};
        }
    }
    return name;
}

void WordStore::dropConnection(const QString& name) {
    writerStatements.erase(name);
    QSqlDatabase db = QSqlDatabase::database(name, false);
    db.close();
}

std::optional<QString> WordStore::migrate() {
    if (config_.kind == Kind::Sqlite) {
        const QString folder = QFileInfo(config_.sqlitePath).absolutePath();
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot create the folder %1").arg(folder);
    }
    QString openError;
    const QString opened = open(&openError);
    if (opened.isEmpty())
        return openError;
    QSqlDatabase db = QSqlDatabase::database(opened, false);
    QSqlQuery q(db);
    const bool sqlite = config_.kind == Kind::Sqlite;
    const auto fail = [&](const QSqlQuery& failed) {
        const QString error = describe(failed.lastError());
        q.exec(QStringLiteral("ROLLBACK"));
        dropConnection(db.connectionName());
        return error;
    };
    if (!q.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        return fail(q);
    // Servers that share one database may start together: one of them migrates.
    if (!sqlite && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(8750)")))
        return fail(q);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER "
                               "PRIMARY KEY, applied BIGINT NOT NULL)")))
        return fail(q);
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")) ||
        !q.next())
        return fail(q);
    const int current = q.value(0).toInt();
    if (current > latestSchemaVersion()) {
        q.exec(QStringLiteral("ROLLBACK"));
        return QStringLiteral("the database's schema (version %1) is newer than this server's "
                              "(version %2)")
            .arg(current)
            .arg(latestSchemaVersion());
    }
    for (const Migration& m : migrations()) {
        if (m.version <= current)
            continue;
        for (const QString& statement : sqlite ? m.sqlite : m.postgres)
            if (!q.exec(statement))
                return fail(q);
        q.prepare(QStringLiteral("INSERT INTO schema_migrations (version, applied) VALUES (?, ?)"));
        q.addBindValue(m.version);
        q.addBindValue(QDateTime::currentMSecsSinceEpoch());
        if (!q.exec())
            return fail(q);
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return fail(q);
    return std::nullopt;
}

std::variant<int, QString> WordStore::schemaVersion() {
    QString openError;
    const QString opened = open(&openError);
    if (opened.isEmpty())
        return openError;
    QSqlQuery q(QSqlDatabase::database(opened, false));
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")) ||
        !q.next())
        return describe(q.lastError());
    return q.value(0).toInt();
}

KeyedUpload::KeyedUpload(const Upload& u)
    : upload(&u)
    , digest(dv::server::digest(u))
    , key(wordKey(u.word))
    , word8(u.word.toUtf8())
    , key8(key.toUtf8())
    , cypher8(u.cypher.toUtf8())
    , note8(u.note.toUtf8()) {}

std::optional<QString> WordStore::commit(const QList<Upload>& uploads, qint64 nowMs) {
    std::vector<KeyedUpload> keyed(uploads.begin(), uploads.end());
    QList<const KeyedUpload*> pointers;
    pointers.reserve(qsizetype(keyed.size()));
    for (const KeyedUpload& k : keyed)
        pointers.append(&k);
    return commit(pointers, nowMs);
}

std::optional<QString> WordStore::commit(const QList<const KeyedUpload*>& uploads, qint64 nowMs) {
    if (uploads.isEmpty())
        return std::nullopt;
    QString openError;
    const QString opened = open(&openError);
    if (opened.isEmpty())
        return openError;
    const QString name = opened;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    const bool sqlite = config_.kind == Kind::Sqlite;
    const auto fail = [&](const QSqlQuery& failed) {
        const QString error = describe(failed.lastError());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        dropConnection(name);
        return error;
    };
    QString prepareError;
    WriterStatements* statements = writerStatementsFor(db, sqlite, &prepareError);
    if (!statements) {
        dropConnection(name);
        return prepareError;
    }
    WriterStatements& w = *statements;

    QHash<QByteArray, qsizetype> index;
    QList<GroupRow> rows = distinctRows(uploads, &index);

    QSqlQuery control(db);
    if (sqlite ? !w.begin.exec() : !control.exec(QStringLiteral("BEGIN")))
        return fail(sqlite ? w.begin : control);
    for (qsizetype first = 0; first < rows.size();) {
        const qsizetype n = chunkFor(rows.size() - first);
        auto statement = w.upserts.find(n);
        if (statement == w.upserts.end()) {
            statement = w.upserts.emplace(n, QSqlQuery(db)).first;
            if (!statement->second.prepare(upsertSql(n)))
                return fail(statement->second);
        }
        QSqlQuery& q = statement->second;
        for (qsizetype i = 0; i < n; ++i) {
            const GroupRow& r = rows[first + i];
            const Upload& u = *r.keyed->upload;
            const int at = int(i) * 9;
            q.bindValue(at, r.keyed->digest);
            q.bindValue(at + 1, u.word);
            q.bindValue(at + 2, r.keyed->key);
            q.bindValue(at + 3, u.value);
            q.bindValue(at + 4, nonNull(u.cypher));
            q.bindValue(at + 5, nonNull(u.note));
            q.bindValue(at + 6, r.sent);
            q.bindValue(at + 7, nowMs);
            q.bindValue(at + 8, nowMs);
        }
        if (!q.exec())
            return fail(q);
        qsizetype returned = 0;
        while (q.next()) {
            // The row is new when its count is what this group brought.
            const auto it = index.constFind(q.value(0).toByteArray());
            if (it == index.constEnd())
                continue;
            GroupRow& r = rows[*it];
            r.added = q.value(1).toLongLong() == r.sent;
            ++returned;
        }
        if (q.lastError().isValid() || returned != n)
            return fail(q);
        q.finish();
        first += n;
    }
    std::map<QString, std::pair<qint64, qint64>> counts; // cypher: new words, uploads
    for (const GroupRow& r : std::as_const(rows)) {
        auto& [words, sent] = counts[nonNull(r.keyed->upload->cypher)];
        words += r.added ? 1 : 0;
        sent += r.sent;
    }
    // In name order, so that servers sharing a database lock the rows in one order.
    for (const auto& [cypher, added] : counts) {
        w.count.bindValue(0, cypher);
        w.count.bindValue(1, added.first);
        w.count.bindValue(2, added.second);
        if (!w.count.exec())
            return fail(w.count);
    }
    if (sqlite ? !w.commit.exec() : !control.exec(QStringLiteral("COMMIT")))
        return fail(sqlite ? w.commit : control);
    return std::nullopt;
}

bool WordStore::sharesThisSqlite(const QSqlDriver& driver) {
    // The driver's meta-object lies in the file that holds its code; what that file's
    // lookup finds for an SQLite function is the SQLite its handles belong to.
    Dl_info driverFile{};
    if (!dladdr(driver.metaObject(), &driverFile) || !driverFile.dli_fname)
        return false;
    void* const object = dlopen(driverFile.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!object)
        return false;
    void* const theirs = dlsym(object, "sqlite3_libversion_number");
    dlclose(object);
    Dl_info theirLibrary{}, ourLibrary{};
    return theirs && dladdr(theirs, &theirLibrary) &&
           dladdr(reinterpret_cast<void*>(&sqlite3_libversion_number), &ourLibrary) &&
           theirLibrary.dli_fbase == ourLibrary.dli_fbase;
}

std::optional<QString> WordStore::stage(const QList<const KeyedUpload*>& uploads, qint64 nowMs) {
    if (uploads.isEmpty())
        return std::nullopt;
    if (config_.kind != Kind::Sqlite)
        return commit(uploads, nowMs);
    QString openError;
    const QString name = open(&openError);
    if (name.isEmpty())
        return openError;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    const QVariant handleValue = db.driver()->handle();
    if (qstrcmp(handleValue.typeName(), "sqlite3*") != 0)
        return QStringLiteral("the SQLite driver gives no handle");
    // A driver with a copy of SQLite of its own hands out handles only that copy may touch.
    static const bool shared = sharesThisSqlite(*db.driver());
    if (!shared)
        return commit(uploads, nowMs);
    sqlite3* const handle = *static_cast<sqlite3* const*>(handleValue.constData());
    QString prepareError;
    WriterStatements* statements = writerStatementsFor(db, true, &prepareError);
    if (!statements) {
        dropConnection(name);
        return prepareError;
    }
    WriterStatements& w = *statements;
    const auto fail = [&] {
        const QString error = QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        dropConnection(name);
        return error;
    };
    const auto prepared = [&](NativeStatement& s, const QByteArray& sql) {
        return s.stmt ||
               sqlite3_prepare_v3(handle, sql.constData(), int(sql.size()),
                                  SQLITE_PREPARE_PERSISTENT, &s.stmt, nullptr) == SQLITE_OK;
    };
    const auto run = [&](NativeStatement& s) {
        const bool done = sqlite3_step(s.stmt) == SQLITE_DONE;
        if (done)
            sqlite3_reset(s.stmt);
        return done;
    };
    QHash<QByteArray, qsizetype> index;
    const QList<GroupRow> rows = distinctRows(uploads, &index);
    if (!prepared(w.nativeBegin, "BEGIN IMMEDIATE") || !prepared(w.nativeCommit, "COMMIT") ||
        !run(w.nativeBegin))
        return fail();
    for (qsizetype first = 0; first < rows.size();) {
        const qsizetype n = chunkFor(rows.size() - first);
        NativeStatement& q = w.stages[n];
        if (!prepared(q, stageSql(n).toUtf8()))
            return fail();
        const auto text = [&](int at, const QByteArray& t) {
            return sqlite3_bind_text(q.stmt, at, t.constData(), int(t.size()), SQLITE_STATIC);
        };
        int bound = SQLITE_OK;
        for (qsizetype i = 0; i < n && bound == SQLITE_OK; ++i) {
            const GroupRow& r = rows[first + i];
            const KeyedUpload& k = *r.keyed;
            const int at = int(i) * 8 + 1;
            bound = sqlite3_bind_blob(q.stmt, at, k.digest.constData(), int(k.digest.size()),
                                      SQLITE_STATIC);
            bound = bound ? bound : text(at + 1, k.word8);
            bound = bound ? bound : text(at + 2, k.key8);
            bound = bound ? bound : sqlite3_bind_int(q.stmt, at + 3, k.upload->value);
            bound = bound ? bound : text(at + 4, k.cypher8);
            bound = bound ? bound : text(at + 5, k.note8);
            bound = bound ? bound : sqlite3_bind_int64(q.stmt, at + 6, r.sent);
            bound = bound ? bound : sqlite3_bind_int64(q.stmt, at + 7, nowMs);
        }
        if (bound != SQLITE_OK || !run(q))
            return fail();
        first += n;
    }
    if (!run(w.nativeCommit))
        return fail();
    return std::nullopt;
}

std::variant<qint64, QString> WordStore::mergeStaged() {
    if (config_.kind != Kind::Sqlite)
        return qint64(0);
    QString openError;
    const QString name = open(&openError);
    if (name.isEmpty())
        return openError;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    QSqlQuery q(db);
    const auto fail = [&] {
        const QString error = describe(q.lastError());
        q.exec(QStringLiteral("ROLLBACK"));
        dropConnection(name);
        return error;
    };
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail();
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM staged_words")) || !q.next())
        return fail();
    const qint64 staged = q.value(0).toLongLong();
    q.finish();
    if (staged == 0) {
        if (!q.exec(QStringLiteral("COMMIT")))
            return fail();
        return staged;
    }
    // No word is ever deleted, so the rows this merge adds are those past the highest id.
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM words")) || !q.next())
        return fail();
    const qint64 lastId = q.value(0).toLongLong();
    q.finish();
    // In the order they were staged, so that ids keep the order of arrival; a word staged by
    // several groups meets its own earlier row and is counted there.
    if (!q.exec(QStringLiteral(
            "INSERT INTO words (digest, word, word_key, value, cypher, note, seen, first_seen, "
            "last_seen) SELECT digest, word, word_key, value, cypher, note, seen, at, at FROM "
            "staged_words WHERE true ORDER BY id ON CONFLICT (word_key, digest) DO UPDATE SET "
            "seen = words.seen + excluded.seen, last_seen = excluded.last_seen")))
        return fail();
    // In name order, as commit() raises them.
    if (!q.prepare(QStringLiteral(
            "INSERT INTO cypher_counts (cypher, words, uploads) SELECT s.cypher, "
            "COALESCE(n.words, 0), s.uploads FROM (SELECT cypher, SUM(seen) AS uploads FROM "
            "staged_words GROUP BY cypher) AS s LEFT JOIN (SELECT cypher, COUNT(*) AS words FROM "
            "words WHERE id > ? GROUP BY cypher) AS n ON n.cypher = s.cypher WHERE true ORDER BY "
            "s.cypher ON CONFLICT (cypher) DO UPDATE SET words = cypher_counts.words + "
            "excluded.words, uploads = cypher_counts.uploads + excluded.uploads")))
        return fail();
    q.addBindValue(lastId);
    if (!q.exec() || !q.exec(QStringLiteral("DELETE FROM staged_words")) ||
        !q.exec(QStringLiteral("COMMIT")))
        return fail();
    return staged;
}

std::variant<SearchResult, QString> WordStore::search(const Search& s) {
    QString openError;
    const QString opened = open(&openError);
    if (opened.isEmpty())
        return openError;
    QSqlDatabase db = QSqlDatabase::database(opened, false);
    QStringList where;
    if (s.value)
        where << QStringLiteral("value = :value");
    if (!s.cypher.isEmpty())
        where << QStringLiteral("cypher = :cypher");
    if (!s.wordPrefix.isEmpty())
        where << QStringLiteral("word_key >= :low AND word_key < :high");
    QString sql = QStringLiteral("SELECT id, word, value, cypher, note, seen, first_seen, "
                                 "last_seen FROM words");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY id DESC LIMIT :limit OFFSET :offset");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        dropConnection(db.connectionName());
        return describe(q.lastError());
    }
    if (s.value)
        q.bindValue(QStringLiteral(":value"), *s.value);
    if (!s.cypher.isEmpty())
        q.bindValue(QStringLiteral(":cypher"), s.cypher);
    if (!s.wordPrefix.isEmpty()) {
        const QString low = wordKey(s.wordPrefix);
        // Every key that starts with the prefix sorts below prefix + the last code point.
        q.bindValue(QStringLiteral(":low"), low);
        q.bindValue(QStringLiteral(":high"), low + QString::fromUcs4(U"\U0010FFFF"));
    }
    q.bindValue(QStringLiteral(":limit"), s.limit + 1);
    q.bindValue(QStringLiteral(":offset"), s.offset);
    if (!q.exec()) {
        const QString error = describe(q.lastError());
        dropConnection(db.connectionName());
        return error;
    }
    SearchResult result;
    while (q.next()) {
        if (result.rows.size() == s.limit) {
            result.more = true;
            break;
        }
        WordRow r;
        r.id = q.value(0).toLongLong();
        r.word = q.value(1).toString();
        r.value = q.value(2).toInt();
        r.cypher = q.value(3).toString();
        r.note = q.value(4).toString();
        r.seen = q.value(5).toLongLong();
        r.firstSeen = q.value(6).toLongLong();
        r.lastSeen = q.value(7).toLongLong();
        result.rows.append(std::move(r));
    }
    return result;
}

std::variant<Stats, QString> WordStore::stats() {
    QString openError;
    const QString opened = open(&openError);
    if (opened.isEmpty())
        return openError;
    QSqlDatabase db = QSqlDatabase::database(opened, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Stats stats;
    if (!q.exec(QStringLiteral("SELECT cypher, words, uploads FROM cypher_counts ORDER BY words "
                               "DESC, cypher"))) {
        const QString error = describe(q.lastError());
        dropConnection(db.connectionName());
        return error;
    }
    while (q.next()) {
        CypherCount c{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong()};
        stats.words += c.words;
        stats.uploads += c.uploads;
        stats.cyphers.append(std::move(c));
    }
    return stats;
}

bool WordStore::healthy() {
    QString openError;
    const QString opened = open(&openError);
    if (opened.isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(opened, false));
    if (q.exec(QStringLiteral("SELECT 1")) && q.next())
        return true;
    dropConnection(opened);
    return false;
}

void WordStore::leaveCheckpointsToCaller() {
    callerCheckpoints_ = true;
}

std::variant<CheckpointResult, QString> WordStore::checkpoint(CheckpointMode mode) {
    if (config_.kind != Kind::Sqlite)
        return CheckpointResult{};
    QString openError;
    const QString opened = open(&openError);
    if (opened.isEmpty())
        return openError;
    QSqlQuery q(QSqlDatabase::database(opened, false));
    if (!q.exec(mode == CheckpointMode::Passive
                    ? QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")
                    : QStringLiteral("PRAGMA wal_checkpoint(RESTART)")) ||
        !q.next()) {
        const QString error = describe(q.lastError());
        dropConnection(opened);
        return error;
    }
    return CheckpointResult{q.value(0).toInt() != 0, q.value(1).toInt(), q.value(2).toInt()};
}

void WordStore::closeThreadConnection() {
    const QString name = connectionName();
    writerStatements.erase(name);
    {
        QMutexLocker lock(&mutex_);
        if (!connections_.remove(name))
            return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void WordStore::closeAll() {
    QMutexLocker lock(&mutex_);
    for (const QString& name : std::as_const(connections_)) {
        // SQLite closes no connection that has statements left; other threads let go of
        // theirs in closeThreadConnection().
        writerStatements.erase(name);
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    connections_.clear();
}

} // namespace dv::server
