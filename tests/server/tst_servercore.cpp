// Parsing and storage without the HTTP layer.
#include "core/CommitQueue.h"
#include "core/Search.h"
#include "core/Upload.h"
#include "core/WordStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace dv::server;

namespace {

// Runs statements on a connection of the test's own, outside the store.
bool execute(const QString& file, const QStringList& statements, qint64* firstValue = nullptr) {
    bool ok = true;
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "direct");
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& statement : statements) {
            ok = ok && q.exec(statement);
            if (!ok)
                qWarning() << statement << q.lastError().text();
        }
        if (ok && firstValue)
            *firstValue = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("direct");
    return ok;
}

DatabaseConfig sqliteAt(const QString& file) {
    DatabaseConfig c;
    c.sqlitePath = file;
    return c;
}

// The words table's indexes by name, read on a connection of the test's own.
QStringList indexesOf(const QString& file) {
    QStringList names;
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "indexes");
        db.setDatabaseName(file);
        QSqlQuery q(db);
        if (db.open() && q.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name "
                                "= 'words' AND sql IS NOT NULL ORDER BY name"))
            while (q.next())
                names << q.value(0).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("indexes");
    return names;
}

// Every stored word as "word seen", in id order.
QStringList storedWords(WordStore& store) {
    Search all;
    all.limit = 1000;
    QStringList out;
    const auto found = store.search(all);
    for (const WordRow& r : std::get<SearchResult>(found).rows)
        out.prepend(QStringLiteral("%1 %2").arg(r.word).arg(r.seen));
    return out;
}

// The first value of a query on a connection of the test's own, or -1.
qint64 scalar(const QString& file, const QString& query) {
    qint64 value = -1;
    return execute(file, {query}, &value) ? value : -1;
}

// Stages the uploads as the writer does, in one transaction.
std::optional<QString> stage(WordStore& store, const QList<Upload>& uploads, qint64 nowMs) {
    std::vector<KeyedUpload> keyed(uploads.begin(), uploads.end());
    QList<const KeyedUpload*> pointers;
    for (const KeyedUpload& k : keyed)
        pointers.append(&k);
    return store.stage(pointers, nowMs);
}

} // namespace

class TestServerCore : public QObject {
    Q_OBJECT

private slots:
    void searchParameters_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QString>("expected"); // value|cypher|word|limit|offset, or the reason
        QTest::newRow("nothing") << QByteArray() << "-|||50|0";
        QTest::newRow("all") << QByteArray("value=-3&cypher=GoN&word=g%C3%A9&limit=7&offset=14")
                             << "-3|GoN|g\u00e9|7|14";
        QTest::newRow("empty value from the form") << QByteArray("value=&cypher=") << "-|||50|0";
        QTest::newRow("value with blanks") << QByteArray("value=+74+") << "74|||50|0";
        QTest::newRow("bad value")
            << QByteArray("value=7.4") << "the value is not a decimal 32-bit integer";
        QTest::newRow("limit too large")
            << QByteArray("limit=1001") << "the limit is not a number from 1 to 1000";
        QTest::newRow("negative offset")
            << QByteArray("offset=-1") << "the offset is not a number from 0 to 1000000";
    }

    void searchParameters() {
        QFETCH(QByteArray, query);
        QFETCH(QString, expected);
        const auto parsed = parseSearch(query, 50, 1000);
        if (const auto* r = std::get_if<Rejection>(&parsed)) {
            QCOMPARE(r->reason, expected);
            return;
        }
        const Search& s = std::get<Search>(parsed);
        QCOMPARE(QStringList({s.value ? QString::number(*s.value) : "-", s.cypher, s.wordPrefix,
                              QString::number(s.limit), QString::number(s.offset)})
                     .join(u'|'),
                 expected);
    }

    void databaseArgument_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default") << ""
                                 << "sqlite /default.sqlite";
        QTest::newRow("file") << "/srv/w.db"
                              << "sqlite /srv/w.db";
        QTest::newRow("sqlite:") << "sqlite:/srv/w.db"
                                 << "sqlite /srv/w.db";
        QTest::newRow("postgresql") << "postgresql://dv:secret@db.example:6543/words"
                                    << "pg db.example 6543 dv secret words connect_timeout=5 "
                                       "postgresql://dv@db.example:6543/words";
        QTest::newRow("socket folder") << "postgresql://dv@/words?host=/run/pg&port=5433"
                                       << "pg /run/pg 5433 dv  words connect_timeout=5 "
                                          "postgresql://dv@:5433/words?host=/run/pg";
        QTest::newRow("no database") << "postgresql://dv@host/"
                                     << "the database address names no database";
        QTest::newRow("unknown option") << "postgresql://h/w?evil=1"
                                        << "unknown database option: evil";
    }

    // The password never shows in the name used for messages.
    void databaseArgument() {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        const auto parsed = parseDatabaseArgument(argument, "/default.sqlite");
        if (const auto* e = std::get_if<QString>(&parsed)) {
            QCOMPARE(*e, expected);
            return;
        }
        const DatabaseConfig& c = std::get<DatabaseConfig>(parsed);
        const QString got =
            c.kind == DatabaseConfig::Kind::Sqlite
                ? "sqlite " + c.sqlitePath
                : QStringList{"pg",   c.host,    QString::number(c.port), c.user, c.password,
                              c.name, c.options, c.displayName()}
                      .join(u' ');
        QCOMPARE(got, expected);
    }

    void migratesOnceAndRefusesANewerSchema() {
        QTemporaryDir dir;
        DatabaseConfig c;
        c.sqlitePath = dir.filePath("new/folder/words.sqlite");
        {
            WordStore store(c);
            QCOMPARE(store.migrate(), std::nullopt);
            QCOMPARE(store.commit({Upload{"w", 1, "GoN", ""}}, 1000), std::nullopt);
            QCOMPARE(store.migrate(), std::nullopt); // again: nothing changes, nothing is lost
            QCOMPARE(std::get<int>(store.schemaVersion()), WordStore::latestSchemaVersion());
            QCOMPARE(std::get<Stats>(store.stats()).words, 1);
        }
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "bump");
            db.setDatabaseName(c.sqlitePath);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec("INSERT INTO schema_migrations VALUES (99, 0)"));
            db.close();
        }
        QSqlDatabase::removeDatabase("bump");
        WordStore store(c);
        const auto refused = store.migrate();
        QVERIFY(refused);
        QVERIFY2(refused->contains("newer than this server's"), qPrintable(*refused));
    }

    void duplicatesCounted() {
        QTemporaryDir dir;
        DatabaseConfig c;
        c.sqlitePath = dir.filePath("words.sqlite");
        WordStore store(c);
        QCOMPARE(store.migrate(), std::nullopt);
        const Upload a{"Gem", 74, "GoN", "n"};
        // Same word in one group, again later, and with one field changed each.
        QCOMPARE(store.commit({a, a}, 1000), std::nullopt);
        QCOMPARE(store.commit({a, Upload{"Gem", 75, "GoN", "n"}, Upload{"Gem", 74, "X", "n"},
                               Upload{"Gem", 74, "GoN", ""}, Upload{"gem", 74, "GoN", "n"}},
                              2000),
                 std::nullopt);
        Search s;
        s.wordPrefix = "gem";
        const auto rows = std::get<SearchResult>(store.search(s)).rows;
        QCOMPARE(rows.size(), 5);
        const WordRow& first = rows.last();
        QCOMPARE(first.seen, 3);
        QCOMPARE(first.firstSeen, 1000);
        QCOMPARE(first.lastSeen, 2000);
        for (const WordRow& r : rows.first(4))
            QCOMPARE(r.seen, 1);
    }

    // A database that earlier servers wrote (schema 2: its own unique digest index) keeps its
    // words, their ids and counts, and a word sent again is still counted, not added.
    void upgradesFromSchema2() {
        QTemporaryDir dir;
        const QString file = dir.filePath("words.sqlite");
        const auto digestOf = [](const char* word, int value, const char* cypher) {
            return QString::fromLatin1(QCryptographicHash::hash(QByteArray(word) + '\0' +
                                                                    QByteArray::number(value) +
                                                                    '\0' + cypher + '\0',
                                                                QCryptographicHash::Sha256)
                                           .toHex());
        };
        QVERIFY(execute(
            file,
            {"CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied BIGINT NOT "
             "NULL)",
             "INSERT INTO schema_migrations VALUES (1, 0), (2, 0)",
             "CREATE TABLE words (id INTEGER PRIMARY KEY AUTOINCREMENT, digest BLOB NOT NULL "
             "UNIQUE, word TEXT NOT NULL, word_key TEXT NOT NULL, value INTEGER NOT NULL, cypher "
             "TEXT NOT NULL, note TEXT NOT NULL, seen INTEGER NOT NULL, first_seen INTEGER NOT "
             "NULL, last_seen INTEGER NOT NULL)",
             "CREATE INDEX words_value ON words (value, id)",
             "CREATE INDEX words_cypher_value ON words (cypher, value, id)",
             "CREATE INDEX words_word ON words (word_key, id)",
             "CREATE TABLE cypher_counts (cypher TEXT PRIMARY KEY, words INTEGER NOT NULL, "
             "uploads INTEGER NOT NULL)",
             QStringLiteral("INSERT INTO words VALUES (3, X'%1', 'Gem', 'gem', 74, 'GoN', '', 2, "
                            "10, 20), (8, X'%2', 'Abba', 'abba', 6, 'Hebrew', '', 1, 30, 30)")
                 .arg(digestOf("Gem", 74, "GoN"), digestOf("Abba", 6, "Hebrew")),
             "INSERT INTO cypher_counts VALUES ('GoN', 1, 2), ('Hebrew', 1, 1)"}));
        WordStore store(sqliteAt(file));
        QCOMPARE(store.migrate(), std::nullopt);
        QCOMPARE(std::get<int>(store.schemaVersion()), WordStore::latestSchemaVersion());
        QCOMPARE(indexesOf(file), QStringList({"words_value", "words_word"}));
        QCOMPARE(store.commit({Upload{"Gem", 74, "GoN", ""}, Upload{"New", 1, "GoN", ""}}, 40),
                 std::nullopt);
        QCOMPARE(storedWords(store), QStringList({"Gem 3", "Abba 1", "New 1"}));
        Search gem;
        gem.wordPrefix = "gem";
        const WordRow row = std::get<SearchResult>(store.search(gem)).rows.value(0);
        QCOMPARE(QList<qint64>({row.id, row.firstSeen, row.lastSeen}), QList<qint64>({3, 10, 40}));
        Search added;
        added.wordPrefix = "new";
        QVERIFY(std::get<SearchResult>(store.search(added)).rows.value(0).id > 8);
        const Stats stats = std::get<Stats>(store.stats());
        QCOMPARE(QList<qint64>({stats.words, stats.uploads}), QList<qint64>({3, 5}));
        // The one value index answers a value with and without its cypher.
        Search byValue;
        byValue.value = 74;
        QCOMPARE(std::get<SearchResult>(store.search(byValue)).rows.size(), 1);
        byValue.cypher = "Hebrew";
        QCOMPARE(std::get<SearchResult>(store.search(byValue)).rows.size(), 0);
        byValue.value = 6;
        QCOMPARE(std::get<SearchResult>(store.search(byValue)).rows.value(0).word, "Abba");
    }

    // A group is stored by statements of several sizes: every word of it is counted once as
    // a word and once per upload, wherever it falls and whether it was stored before or not.
    void groupsOfManySizes_data() {
        QTest::addColumn<int>("size");
        for (int size : {1, 2, 13, 64, 65, 300})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void groupsOfManySizes() {
        QFETCH(int, size);
        QTemporaryDir dir;
        WordStore store(sqliteAt(dir.filePath("w.sqlite")));
        QCOMPARE(store.migrate(), std::nullopt);
        // The first half of the group's words is there before; every third word comes twice.
        QList<Upload> before, group;
        for (int i = 0; i < size; ++i) {
            const Upload u{QStringLiteral("w%1").arg(i), i, i % 2 ? "GoN" : "Hebrew", ""};
            if (i < size / 2)
                before.append(u);
            group.append(u);
            if (i % 3 == 2)
                group.prepend(u);
        }
        QCOMPARE(store.commit(before, 1), std::nullopt);
        QCOMPARE(store.commit(group, 2), std::nullopt);
        QStringList expected;
        for (int i = 0; i < size; ++i)
            expected << QStringLiteral("w%1 %2").arg(i).arg(1 + (i < size / 2) + (i % 3 == 2));
        QStringList stored = storedWords(store);
        stored.sort();
        expected.sort();
        QCOMPARE(stored, expected);
        const Stats stats = std::get<Stats>(store.stats());
        QCOMPARE(QList<qint64>({stats.words, stats.uploads}),
                 QList<qint64>({size, before.size() + group.size()}));
        qint64 odd = 0;
        for (int i = 1; i < size; i += 2)
            ++odd;
        for (const CypherCount& c : stats.cyphers)
            QCOMPARE(c.words, c.cypher == "GoN" ? odd : size - odd);
    }

    // Concurrent callers share transactions, and each returns only after its commit.
    void groupedCommits() {
        QTemporaryDir dir;
        DatabaseConfig c;
        c.sqlitePath = dir.filePath("words.sqlite");
        WordStore store(c);
        QCOMPARE(store.migrate(), std::nullopt);
        CommitQueue queue(store);
        constexpr int threads = 16, each = 40;
        std::atomic<int> ok{0};
        std::atomic<bool> visible{true};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                for (int i = 0; i < each; ++i) {
                    const Upload u{QStringLiteral("t%1w%2").arg(t).arg(i), i, "GoN", ""};
                    if (!queue.submit(u))
                        continue;
                    ++ok;
                    // A search right after the answer finds the word.
                    if (queue.sync()) {
                        visible = false;
                        continue;
                    }
                    Search s;
                    s.wordPrefix = u.word;
                    const auto found = store.search(s);
                    if (found.index() != 0 || std::get<SearchResult>(found).rows.isEmpty())
                        visible = false;
                }
                store.closeThreadConnection();
            });
        for (std::thread& t : pool)
            t.join();
        QCOMPARE(ok.load(), threads * each);
        QVERIFY(visible);
        QVERIFY2(queue.groupsCommitted() < std::uint64_t(threads * each),
                 qPrintable(QString::number(queue.groupsCommitted())));
        queue.stop();
        QString error;
        QVERIFY(!queue.submit(Upload{"late", 1, "", ""}, &error));
        QCOMPARE(error, QStringLiteral("the server is stopping"));
    }

    // When a group cannot be committed every one of its callers hears why.
    void failedGroupReachesEveryCaller() {
        QTemporaryDir dir;
        const QString file = dir.filePath("words.sqlite");
        WordStore store(sqliteAt(file));
        QCOMPARE(store.migrate(), std::nullopt);
        QVERIFY(execute(file, {"DROP TABLE staged_words"}));
        CommitQueue queue(store);
        constexpr int threads = 16;
        std::atomic<int> told{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                QString error;
                if (!queue.submit(Upload{QStringLiteral("w%1").arg(t), t, "", ""}, &error) &&
                    error.contains("no such table"))
                    ++told;
            });
        for (std::thread& t : pool)
            t.join();
        QCOMPARE(told.load(), threads);
        QCOMPARE(queue.groupsCommitted(), std::uint64_t(0));
    }

    // A group whose commit waits (here for another connection's write lock) outlasts its
    // callers' wait awake: they sleep again and return only once the commit has ended, all of
    // them, with its result: committed, or why not once the lock's holder dropped the table.
    void slowGroupAnsweredAfterItsCommit_data() {
        QTest::addColumn<QStringList>("release");
        QTest::addColumn<QString>("error");
        QTest::newRow("committed") << QStringList{"ROLLBACK"} << QString();
        QTest::newRow("failed") << QStringList{"DROP TABLE staged_words", "COMMIT"}
                                << QStringLiteral("no such table");
    }
    void slowGroupAnsweredAfterItsCommit() {
        QFETCH(QStringList, release);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString file = dir.filePath("words.sqlite");
        WordStore store(sqliteAt(file));
        QCOMPARE(store.migrate(), std::nullopt);
        store.closeThreadConnection();
        CommitQueue queue(store);
        auto other = QSqlDatabase::addDatabase("QSQLITE", "locker");
        other.setDatabaseName(file);
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
        constexpr int threads = 8;
        std::atomic<int> returned{0}, committed{0}, told{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                QString why;
                if (queue.submit(Upload{QStringLiteral("w%1").arg(t), t, "GoN", ""}, &why))
                    ++committed;
                else if (!error.isEmpty() && why.contains(error))
                    ++told;
                ++returned;
            });
        QTest::qWait(300);
        QCOMPARE(returned.load(), 0);
        for (const QString& statement : release)
            QVERIFY2(lock.exec(statement), qPrintable(lock.lastError().text()));
        for (std::thread& t : pool)
            t.join();
        if (error.isEmpty()) {
            QCOMPARE(committed.load(), threads);
            QCOMPARE(queue.sync(), std::nullopt);
            QCOMPARE(std::get<Stats>(store.stats()).uploads, qint64(threads));
        } else {
            QCOMPARE(told.load(), threads);
        }
        lock = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("locker");
    }

    // The queue copies the log into the database file on a thread of its own (SQLite's
    // copy after a commit is off), and has the log written from its start again once it
    // holds restartPages pages.
    void checkpointsBesideTheWriter() {
        QTemporaryDir dir;
        const QString file = dir.filePath("words.sqlite");
        WordStore store(sqliteAt(file));
        QCOMPARE(store.migrate(), std::nullopt);
        store.closeThreadConnection();
        constexpr int words = 3000, restartPages = 64;
        CommitQueue queue(store, 1000, restartPages);
        // One at a time: each word is a transaction of its own, a few pages of the log each.
        for (int i = 0; i < words; ++i)
            QVERIFY(queue.submit(Upload{QStringLiteral("w%1").arg(i), i, "GoN", ""}));
        // The words wrote several times restartPages pages to the log (a page or two per
        // word), so the writer restarted it while they came.
        QVERIFY(queue.logRestarts() > 0);
        // Once the writer rests, the database file alone holds every word.
        const QString copy = dir.filePath("copy.sqlite");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const char* end : {"", "-wal", "-shm"})
                    QFile::remove(copy + end);
                qint64 count = -1;
                return QFile::copy(file, copy) &&
                       execute(copy, {"SELECT COUNT(*) FROM words"}, &count) && count == words;
            }(),
            30000);
        queue.stop();
    }

    // Staged words are committed words: a store closed before merging them (a crash) has
    // them found once the next queue merged, counted together with the words merged before.
    void stagedWordsAcrossARestart() {
        QTemporaryDir dir;
        const QString file = dir.filePath("words.sqlite");
        const Upload gem{"Gem", 74, "GoN", ""}, ruby{"Ruby", 74, "GoN", ""},
            opal{"Opal", 9, "X", ""};
        {
            WordStore store(sqliteAt(file));
            QCOMPARE(store.migrate(), std::nullopt);
            QCOMPARE(stage(store, {gem}, 1000), std::nullopt);
            QCOMPARE(store.mergeStaged(), (std::variant<qint64, QString>(qint64(1))));
            QCOMPARE(stage(store, {gem, ruby}, 2000), std::nullopt);
            QCOMPARE(stage(store, {ruby, opal, opal}, 3000), std::nullopt);
        }
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM staged_words"), 4);
        WordStore store(sqliteAt(file));
        QCOMPARE(store.migrate(), std::nullopt);
        CommitQueue queue(store);
        QCOMPARE(storedWords(store), QStringList{"Gem 1"}); // not merged yet
        QCOMPARE(queue.sync(), std::nullopt);
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM staged_words"), 0);
        Search all;
        const auto rows = std::get<SearchResult>(store.search(all)).rows;
        QStringList got;
        for (const WordRow& r : rows)
            got << QStringLiteral("%1 %2 %3-%4")
                       .arg(r.word)
                       .arg(r.seen)
                       .arg(r.firstSeen)
                       .arg(r.lastSeen);
        QCOMPARE(got, (QStringList{"Opal 2 3000-3000", "Ruby 2 2000-3000", "Gem 2 1000-2000"}));
        const Stats stats = std::get<Stats>(store.stats());
        QCOMPARE(stats.words, 3);
        QCOMPARE(stats.uploads, 6);
        QCOMPARE(stats.cyphers.size(), 2);
        QCOMPARE(stats.cyphers[0].cypher, "GoN");
        QCOMPARE(stats.cyphers[0].words, 2);
        QCOMPARE(stats.cyphers[0].uploads, 4);
        QCOMPARE(stats.cyphers[1].words, 1);
        QCOMPARE(stats.cyphers[1].uploads, 2);
        queue.stop();
    }

    // The writer merges on its own once enough rows are staged, once nothing came for a
    // while, and when it stops.
    void mergesUnasked_data() {
        QTest::addColumn<int>("mergeRows");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("merges"); // before the queue stops
        QTest::newRow("enough staged") << 10 << 600000 << 25 << 2;
        QTest::newRow("idle") << 1000000 << 20 << 3 << 1;
    }

    void mergesUnasked() {
        QFETCH(int, mergeRows);
        QFETCH(int, idleMs);
        QFETCH(int, words);
        QFETCH(int, merges);
        QTemporaryDir dir;
        const QString file = dir.filePath("words.sqlite");
        WordStore store(sqliteAt(file));
        QCOMPARE(store.migrate(), std::nullopt);
        CommitQueue queue(store, 1000, 8192, mergeRows, std::chrono::milliseconds(idleMs));
        // One at a time: a group each, and a merge due is done before the next group.
        for (int i = 0; i < words; ++i)
            QVERIFY(queue.submit(Upload{QStringLiteral("w%1").arg(i), i, "GoN", ""}));
        QTRY_COMPARE(queue.merges(), std::uint64_t(merges));
        const qint64 merged = std::min<qint64>(words, qint64(merges) * mergeRows);
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM words"), merged);
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM staged_words"), words - merged);
        queue.stop();
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM words"), words);
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM staged_words"), 0);
    }

    // A merge that fails tells the reader why and keeps the staged words for the next one.
    void failedMergeKeepsTheWords() {
        QTemporaryDir dir;
        const QString file = dir.filePath("words.sqlite");
        WordStore store(sqliteAt(file));
        QCOMPARE(store.migrate(), std::nullopt);
        CommitQueue queue(store, 1000, 8192, 1000000, std::chrono::minutes(10));
        QVERIFY(queue.submit(Upload{"a", 1, "", ""}));
        QVERIFY(queue.submit(Upload{"b", 2, "", ""}));
        QVERIFY(execute(file, {"DROP INDEX words_word"}));
        const auto failed = queue.sync();
        QVERIFY(failed);
        QVERIFY2(failed->contains("ON CONFLICT"), qPrintable(*failed));
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM staged_words"), 2);
        QCOMPARE(scalar(file, "SELECT COUNT(*) FROM words"), 0);
        QVERIFY(execute(file, {"CREATE UNIQUE INDEX words_word ON words (word_key, digest)"}));
        QCOMPARE(queue.sync(), std::nullopt);
        QCOMPARE(storedWords(store), (QStringList{"a 1", "b 1"}));
        queue.stop();
    }

    // The staging insert runs on SQLite's own interface only with a driver whose handles
    // belong to the SQLite the server is linked with; a driver without it is told apart.
    void driverSharesSqlite_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<bool>("shares");
        QTest::newRow("SQLite") << "QSQLITE" << true;
        QTest::newRow("PostgreSQL") << "QPSQL" << false;
    }

    void driverSharesSqlite() {
        QFETCH(QString, driver);
        QFETCH(bool, shares);
        {
            const QSqlDatabase db = QSqlDatabase::addDatabase(driver, "driver");
            QVERIFY2(db.isValid(), qPrintable(driver));
            QCOMPARE(WordStore::sharesThisSqlite(*db.driver()), shares);
        }
        QSqlDatabase::removeDatabase("driver");
    }

    // A database that cannot be written answers with an error, and the store recovers.
    void unwritableDatabase() {
        QTemporaryDir dir;
        DatabaseConfig c;
        c.sqlitePath = dir.filePath("words.sqlite");
        WordStore store(c);
        QCOMPARE(store.migrate(), std::nullopt);
        auto other = QSqlDatabase::addDatabase("QSQLITE", "locker");
        other.setDatabaseName(c.sqlitePath);
        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY(lock.exec("BEGIN IMMEDIATE"));
        const auto failed = store.commit({Upload{"w", 1, "", ""}}, 1);
        QVERIFY(failed);
        QVERIFY2(failed->contains("locked"), qPrintable(*failed));
        QVERIFY(lock.exec("ROLLBACK"));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("locker");
        QCOMPARE(store.commit({Upload{"w", 1, "", ""}}, 1), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestServerCore)
#include "tst_servercore.moc"
