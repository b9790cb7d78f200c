// The server on PostgreSQL: the same upload and search cases, several servers on one
// database, and a database that goes away and comes back.
#include "PostgresCluster.h"
#include "ServerFixture.h"
#include "UploadCases.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace dvtest;

class TestServerPostgres : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        QVERIFY2(!m_cluster.binFolder().isEmpty(),
                 "PostgreSQL is not installed (scripts/install-deps)");
        QVERIFY2(m_cluster.init(), qPrintable(m_cluster.lastOutput()));
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.lastOutput()));
    }

    void uploadsThroughTheClient() {
        ServerProcess server({"--database", database()});
        QVERIFY(server.start());
        uploadThroughTheClient(server);
    }

    void searches() {
        ServerProcess server({"--database", database()});
        QVERIFY2(server.start(), server.log());
        searchWords(server);
    }

    // Two servers behind one load balancer: each sees what the other stored, and the same
    // word sent to both is one row counted twice.
    void serversShareOneDatabase() {
        const QString db = database();
        ServerProcess a({"--database", db}), b({"--database", db});
        QVERIFY(a.start());
        QVERIFY(b.start());
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < 8; ++c)
            threads.emplace_back([&, c] {
                const ServerProcess& to = c % 2 ? a : b;
                CURL* h = curl_easy_init();
                for (int i = 0; i < 20; ++i)
                    if (httpGet(h, to.upload("c" + QByteArray::number(c) + "w" +
                                             QByteArray::number(i) + "=5"))
                            .status == 200)
                        ++ok;
                if (httpGet(h, to.upload("word=both&value=5&cypher=GoN&note=")).status == 200)
                    ++ok;
                curl_easy_cleanup(h);
            });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(ok.load(), 8 * 21);
        for (const ServerProcess* s : {&a, &b}) {
            QCOMPARE(json(httpGet(s->url("/api/stats"))).value("words").toInt(), 8 * 20 + 1);
            QCOMPARE(found(*s, "word=both"), QStringList{"both|5|GoN||8"});
        }
    }

    // While the database is down uploads are answered 503 (the client keeps them pending);
    // once it is back the same server stores them.
    void databaseGoesAway() {
        ServerProcess server({"--database", database()});
        QVERIFY(server.start());
        QCOMPARE(httpGet(server.upload("before=1")).status, 200L);
        QVERIFY(m_cluster.stop());
        const Reply refused = httpGet(server.upload("during=1"));
        QCOMPARE(refused.status, 503L);
        QVERIFY(refused.headers.contains("Retry-After: 5"));
        QCOMPARE(httpGet(server.url("/healthz")).status, 503L);
        QCOMPARE(httpGet(server.url("/api/words")).status, 503L);
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.lastOutput()));
        QCOMPARE(httpGet(server.upload("during=1")).status, 200L);
        QCOMPARE(httpGet(server.url("/healthz")).status, 200L);
        QCOMPARE(json(httpGet(server.url("/api/stats"))).value("words").toInt(), 2);
        QCOMPARE(server.stop(), 0);
    }

    void cleanupTestCase() { curl_global_cleanup(); }

private:
    // A fresh database of the cluster.
    QString database() {
        const QString name = QStringLiteral("words%1").arg(++m_databases);
        if (!m_cluster.createDatabase(name))
            qWarning("createdb: %s", qPrintable(m_cluster.lastOutput()));
        return m_cluster.address(name);
    }

    PostgresCluster m_cluster;
    int m_databases = 0;
};

QTEST_GUILESS_MAIN(TestServerPostgres)
#include "tst_server_postgres.moc"
