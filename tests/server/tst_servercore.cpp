// Parsing and storage without the HTTP layer.
#include "core/CommitQueue.h"
#include "core/Search.h"
#include "core/Upload.h"
#include "core/WordStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace dv::server;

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
