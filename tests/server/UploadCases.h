#pragma once

// Upload and search cases that every database must pass, run against a started server.
#include "ServerFixture.h"

namespace dvtest {

// The archive's value of a word, from `numyx archive list`.
inline QString archivedValue(const Numyx& numyx, const QString& word) {
    for (const QByteArray& line : numyx({"archive", "list"}).out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 5 && QString::fromUtf8(f[0]) == word)
            return QString::fromUtf8(f[3]);
    }
    return {};
}

// Both forms through the real client; a second upload of the same words counts them.
inline void uploadThroughTheClient(const ServerProcess& server) {
    Numyx numyx;
    QCOMPARE(numyx({"archive", "add", "gem stone", "--note", "a&b <i>"}).code, 0);
    QCOMPARE(numyx({"archive", "add", "\u00c9mile"}).code, 0);
    QCOMPARE(numyx({"prefs", "set", "Server", server.serverSetting()}).code, 0);
    const Run sent = numyx({"upload"});
    QCOMPARE(sent.code, 0);
    QCOMPARE(sent.out, QByteArray("2 sent, 0 refused by the server, 0 pending\n"));
    const QString gem = archivedValue(numyx, "gem stone");
    const QString emile = archivedValue(numyx, "\u00c9mile");
    QVERIFY(!gem.isEmpty() && !emile.isEmpty());
    QCOMPARE(found(server, "word=gem"), QStringList{"gem stone|" + gem + "|GoN|a&b <i>|1"});
    QCOMPARE(found(server, "word=%C3%A9m"), QStringList{"\u00c9mile|" + emile + "|GoN||1"});

    // The maintenance form carries word and value only.
    QCOMPARE(numyx({"archive", "mark-unsent"}).code, 0);
    QCOMPARE(numyx({"upload", "--maintenance"}).code, 0);
    QCOMPARE(found(server, "word=gem"),
             (QStringList{"gem stone|" + gem + "|||1", "gem stone|" + gem + "|GoN|a&b <i>|1"}));

    // Sent again (a new server named, a crash before the mark): counted, not repeated.
    QCOMPARE(numyx({"archive", "mark-unsent"}).code, 0);
    QCOMPARE(numyx({"upload"}).code, 0);
    QCOMPARE(found(server, "word=gem"),
             (QStringList{"gem stone|" + gem + "|||1", "gem stone|" + gem + "|GoN|a&b <i>|2"}));
    const QJsonObject stats = json(httpGet(server.url("/api/stats")));
    QCOMPARE(stats.value("words").toInt(), 4);
    QCOMPARE(stats.value("uploads").toInt(), 6);
    QCOMPARE(numyx({"archive", "list", "--unsent"}).out, QByteArray());
}

// Search by value, cypher and word prefix, paging, CSV and counts per cypher.
inline void searchWords(const ServerProcess& server) {
    const QList<QByteArray> uploads = {
        "word=Gematria&value=74&cypher=GoN&note=first", "word=gem&value=74&cypher=Hebrew&note=",
        "word=GEMS&value=12&cypher=GoN&note=", "word=other&value=74&cypher=GoN&note=x%2Cy",
        "word=%D7%90%D7%91&value=3&cypher=Hebrew&note="};
    for (const QByteArray& q : uploads)
        QCOMPARE(httpGet(server.upload(q)).status, 200L);

    QCOMPARE(found(server, "value=74"),
             (QStringList{"other|74|GoN|x,y|1", "gem|74|Hebrew||1", "Gematria|74|GoN|first|1"}));
    QCOMPARE(found(server, "value=74&cypher=GoN"),
             (QStringList{"other|74|GoN|x,y|1", "Gematria|74|GoN|first|1"}));
    // A prefix matches without regard to case.
    QCOMPARE(found(server, "word=gEm"),
             (QStringList{"GEMS|12|GoN||1", "gem|74|Hebrew||1", "Gematria|74|GoN|first|1"}));
    QCOMPARE(found(server, "word=gema&value=74"), QStringList{"Gematria|74|GoN|first|1"});
    QCOMPARE(found(server, "word=%D7%90"), QStringList{"\u05d0\u05d1|3|Hebrew||1"});
    QCOMPARE(found(server, "value=75"), QStringList{});

    // Pages, newest first.
    const QJsonObject first = json(httpGet(server.url("/api/words?value=74&limit=2")));
    QCOMPARE(first.value("words").toArray().size(), 2);
    QCOMPARE(first.value("more").toBool(), true);
    QCOMPARE(found(server, "value=74&limit=2&offset=2"), QStringList{"Gematria|74|GoN|first|1"});
    QCOMPARE(
        json(httpGet(server.url("/api/words?value=74&limit=2&offset=2"))).value("more").toBool(),
        false);

    const Reply csv = httpGet(server.url("/api/words.csv?value=74&cypher=GoN"));
    QCOMPARE(csv.status, 200L);
    const QList<QByteArray> lines = csv.body.split('\n');
    QCOMPARE(lines.size(), 4); // header, two words, the final line end
    QCOMPARE(lines[0], QByteArray("word,value,cypher,note,count,first_seen,last_seen\r"));
    QVERIFY2(lines[1].startsWith("other,74,GoN,\"x,y\",1,"), lines[1]);

    const QJsonObject stats = json(httpGet(server.url("/api/stats")));
    QCOMPARE(stats.value("words").toInt(), 5);
    const QJsonArray cyphers = stats.value("cyphers").toArray();
    QCOMPARE(cyphers.size(), 2);
    QCOMPARE(cyphers[0].toObject().value("cypher").toString(), QStringLiteral("GoN"));
    QCOMPARE(cyphers[0].toObject().value("words").toInt(), 3);

    // The page finds the same words, without script.
    const Reply page = httpGet(server.url("/?value=74&cypher=GoN"));
    QCOMPARE(page.status, 200L);
    QVERIFY(page.body.contains("<td class=\"word\">Gematria</td>"));
    QVERIFY(!page.body.contains("<td class=\"word\">gem</td>"));
    QVERIFY(!page.body.contains("<script"));
}

} // namespace dvtest
