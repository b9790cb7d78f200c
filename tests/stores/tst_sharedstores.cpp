#include "archive/XDatabase.h"
#include "cypherdb/CypherDatabase.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace dv;
using xml::textOfUtf8;
using namespace std::chrono_literals;

namespace {

QString driver() {
    return QCoreApplication::applicationDirPath() + "/store_driver";
}

// Driver processes running at once; finish() waits for all and gathers their "+" lines.
struct Drivers {
    std::vector<std::unique_ptr<QProcess>> running;

    void start(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->start(driver(), args);
        QVERIFY2(p->waitForStarted(), qPrintable(p->errorString()));
        running.push_back(std::move(p));
    }
    QStringList finish() {
        QStringList reported;
        for (auto& p : running) {
            if (!p->waitForFinished(120000))
                p->kill();
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
                qWarning("driver failed: %s%s", qPrintable(out),
                         p->readAllStandardError().constData());
            [&] { QCOMPARE(p->exitCode(), 0); }();
            for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
                if (line.startsWith('+'))
                    reported << line.mid(1);
        }
        running.clear();
        return reported;
    }
};

// A process that holds a store's lock until it is released or killed.
struct Holder {
    QProcess process;
    explicit Holder(const QString& store) {
        process.start(driver(), {"hold", store});
        [&] {
            QVERIFY(process.waitForReadyRead(30000));
            QCOMPARE(process.readLine().trimmed(), QByteArray("locked"));
        }();
    }
    void release() {
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(30000));
    }
    ~Holder() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

com::ComPtr<XDatabase> openArchive(const QString& folder) {
    auto db = com::ComObject<IXDatabase>::make<XDatabase>();
    db->OpenDatabase(folder);
    return db;
}

// "Word\tCypher" of every record, in document order.
QStringList records(XDatabase& db) {
    com::Variant v;
    db.Query("Object", &v);
    QStringList out;
    for (const auto& d : v.toDispatchArray()) {
        const Record r = readRecord(*d.as<IXObject>());
        out << r.word + '\t' + r.cypher;
    }
    return out;
}

QStringList cypherNames(CypherDatabase& db) {
    com::Variant v;
    db.GetCypherNames(&v);
    return v.toStringArray();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A record as the crash tests follow it: word, note and the "Sent" text, in order.
struct Kept {
    QString word, note, sent;
    friend bool operator==(const Kept&, const Kept&) = default;
};
using State = QList<Kept>;

QString describe(const State& state) {
    QStringList out;
    for (const Kept& k : state)
        out << k.word + '/' + k.note + '/' + k.sent;
    return out.join(' ');
}

// An archive of `count` records "base<i>", sent, in folder: large enough that changes go to
// the journal for a while before a fold.
State writeBaseArchive(const QString& folder, int count) {
    QByteArray text = "<root xmlns=\"Schema.xml\">\n";
    State state;
    for (int i = 0; i < count; ++i) {
        text += "<Object Cypher=\"GoN\" NumericEquivalent=\"" + QByteArray::number(i % 500) +
                "\" Sent=\"-1\" Word=\"base" + QByteArray::number(i) + "\" Note=\"b\"/>\n";
        state.push_back({"base" + QString::number(i), "b", "-1"});
    }
    QFile f(folder + "/Gematria.xml");
    if (f.open(QIODevice::WriteOnly))
        f.write(text + "</root>\n");
    return state;
}

// What `store_driver churn` does, one entry per line it prints: the line and its effect.
struct ChurnOp {
    QString line;
    std::function<void(State&)> apply;
};
std::vector<ChurnOp> churnOps(const QString& prefix, int count, int markEvery, int compactEvery) {
    std::vector<ChurnOp> ops;
    auto find = [](State& s, const QString& word) {
        return std::find_if(s.begin(), s.end(), [&](const Kept& k) { return k.word == word; });
    };
    for (int i = 0; i < count; ++i) {
        const QString word = prefix + QString::number(i);
        ops.push_back({"+" + word, [=](State& s) { s.push_back({word, "n", "-1"}); }});
        ops.push_back({"~" + word, [=](State& s) {
                           if (auto it = find(s, word); it != s.end())
                               it->note = "u" + QString::number(i);
                       }});
        if (i % 3 == 2) {
            const QString gone = prefix + QString::number(i - 1);
            ops.push_back({"-" + gone, [=](State& s) {
                               if (auto it = find(s, gone); it != s.end())
                                   s.erase(it);
                           }});
        }
        if (markEvery > 0 && i % markEvery == markEvery - 1)
            ops.push_back({"*", [](State& s) {
                               for (Kept& k : s)
                                   k.sent = "0";
                           }});
        if (compactEvery > 0 && i % compactEvery == compactEvery - 1)
            ops.push_back({"#", [](State&) {}});
    }
    return ops;
}

// What a killed churn may have left: the changes it printed as done, and those with the one
// it was making; nullopt when a printed line is not the change expected there.
struct ChurnOutcome {
    State done;
    State withNext;
};
std::optional<ChurnOutcome> replayChurn(const State& base, const std::vector<ChurnOp>& ops,
                                        const QStringList& lines) {
    if (size_t(lines.size()) >= ops.size())
        return std::nullopt;
    ChurnOutcome out{base, {}};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != ops[size_t(i)].line)
            return std::nullopt;
        ops[size_t(i)].apply(out.done);
    }
    out.withNext = out.done;
    ops[size_t(lines.size())].apply(out.withNext);
    return out;
}

// The archive as a process that opens it now reads it (file and journal).
State stateOf(XDatabase& db) {
    State out;
    db.WalkRecords({}, [&](const RecordView& r) {
        out.push_back({textOfUtf8(r.word), textOfUtf8(r.note), textOfUtf8(r.sentText)});
    });
    return out;
}
State stateOf(const QString& folder) {
    return stateOf(*openArchive(folder));
}

// The archive as any XML parser reads "Gematria.xml" alone.
State stateOfFileAlone(const QString& folder) {
    QFile f(folder + "/Gematria.xml");
    State out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth == 2 && xml.name() == u"Object") {
                const auto a = xml.attributes();
                out.push_back({a.value("Word").toString(), a.value("Note").toString(),
                               a.value("Sent").toString()});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError())
        out.push_back({"<not well-formed>", xml.errorString(), {}});
    return out;
}

State only(const State& state, const QString& prefix) {
    State out;
    for (const Kept& k : state)
        if (k.word.startsWith(prefix))
            out.push_back(k);
    return out;
}

} // namespace

class TestSharedStores : public QObject {
    Q_OBJECT
private slots:
    // Every add that reported success is in the file, and the duplicate rule holds across
    // processes: the shared word is added once per cypher, by one of them.
    void parallelAddsLoseNothing() {
        QTemporaryDir dir;
        Drivers d;
        for (int p = 0; p < 6; ++p)
            d.start({"add", dir.path(), QStringLiteral("p%1-").arg(p), "20", "shared"});
        const QStringList reported = d.finish();
        QCOMPARE(reported.size(), 6 * 20 * 2 + 2);
        QCOMPARE(reported.count("shared\tGoN"), 1);
        QCOMPARE(reported.count("shared\tHeb"), 1);
        auto db = openArchive(dir.path());
        const QStringList stored = records(*db);
        QCOMPARE(stored.size(), reported.size());
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()),
                 QSet<QString>(reported.begin(), reported.end()));
    }

    // MarkNotSent rewrites every record; adds that run meanwhile survive it.
    void markNotSentRacingAdds() {
        QTemporaryDir dir;
        Drivers d;
        for (int p = 0; p < 3; ++p)
            d.start({"add", dir.path(), QStringLiteral("p%1-").arg(p), "20"});
        for (int p = 0; p < 2; ++p)
            d.start({"mark", dir.path(), "30"});
        const QStringList reported = d.finish();
        QCOMPARE(reported.size(), 3 * 20 * 2);
        auto db = openArchive(dir.path());
        const QStringList stored = records(*db);
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()),
                 QSet<QString>(reported.begin(), reported.end()));
        QCOMPARE(stored.size(), reported.size());
    }

    void parallelCypherImports() {
        QTemporaryDir dir;
        QFile txt(dir.filePath("c.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write("A,1\nB,2\n");
        txt.close();
        Drivers d;
        for (int p = 0; p < 4; ++p)
            d.start({"import", dir.path(), txt.fileName(), QStringLiteral("c%1-").arg(p), "15"});
        QStringList reported = d.finish();
        QCOMPARE(reported.size(), 4 * 15);
        auto db = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        db->OpenCypherDatabase(dir.path());
        QStringList names = cypherNames(*db);
        names.sort();
        reported.sort();
        QCOMPARE(names, reported);
    }

    // One open instance takes in what another process saved, for reads and for changes.
    void openInstanceFollowsTheFile() {
        QTemporaryDir dir;
        ui::ScopedHeadlessUi headless;
        auto db = openArchive(dir.path());
        auto cyphers = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        cyphers->OpenCypherDatabase(dir.path());
        QCOMPARE(cypherNames(*cyphers), QStringList());
        QFile txt(dir.filePath("c.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write("A,1\n");
        txt.close();

        Drivers d;
        d.start({"add", dir.path(), "other", "1", "both"});
        d.start({"import", dir.path(), txt.fileName(), "Theirs", "1"});
        d.finish();
        QCOMPARE(records(*db),
                 (QStringList{"other0\tGoN", "other0\tHeb", "both\tGoN", "both\tHeb"}));
        QCOMPARE(cypherNames(*cyphers), QStringList{"Theirs0"});
        // The duplicate test sees their records; a new record joins them.
        com::VariantBool added = 0;
        QCOMPARE(db->Add("both", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        QCOMPARE(added, com::VARIANT_FALSE);
        QCOMPARE(db->Add("mine", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        QCOMPARE(added, com::VARIANT_TRUE);
        QCOMPARE(cyphers->AddCypher(txt.fileName(), "Mine"), com::S_OK);
        QCOMPARE(records(*openArchive(dir.path())).size(), 5);
        auto again = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        again->OpenCypherDatabase(dir.path());
        QCOMPARE(cypherNames(*again), (QStringList{"Theirs0", "Mine"}));
    }

    // A file replaced by one of the same size and modification time is still a new
    // version: the time stamp alone is too coarse to tell two quick saves apart.
    void sameSizeAndTimeIsStillANewVersion() {
        QTemporaryDir dir;
        const QString file = dir.filePath("Gematria.xml");
        auto archiveWith = [](const char* word) {
            return QByteArray("<root><Object Cypher=\"GoN\" NumericEquivalent=\"1\" Sent=\"0\" "
                              "Word=\"") +
                   word + "\" Note=\"\"/></root>";
        };
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(archiveWith("aaaa"));
        f.close();
        auto db = openArchive(dir.path());
        QCOMPARE(records(*db), QStringList{"aaaa\tGoN"});

        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        const QString next = dir.filePath("next.xml");
        QFile n(next);
        QVERIFY(n.open(QIODevice::WriteOnly));
        n.write(archiveWith("bbbb"));
        n.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0), 0);
        QCOMPARE(::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()),
                 0);
        QCOMPARE(records(*db), QStringList{"bbbb\tGoN"});
    }

    // The kernel drops a lock with the process that held it; a lock file that a dead
    // process left behind is just a file.
    void staleLocksNeverBlock_data() {
        QTest::addColumn<bool>("killHolder");
        QTest::newRow("lock file of a dead process") << false;
        QTest::newRow("holder killed") << true;
    }
    void staleLocksNeverBlock() {
        QFETCH(bool, killHolder);
        QTemporaryDir dir;
        ui::ScopedHeadlessUi headless;
        auto db = openArchive(dir.path());
        db->setLockTimeout(200ms);
        const QString lockFile = xml::storeLockPath(db->archivePath());
        if (killHolder) {
            Holder holder(db->archivePath());
            holder.process.kill();
            QVERIFY(holder.process.waitForFinished());
        } else {
            QProcess dead;
            dead.start(driver(), {});
            QVERIFY(dead.waitForFinished());
            QFile f(lockFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(dead.processId()) + "\nlocalhost\nnumyx\n");
        }
        QVERIFY(QFile::exists(lockFile));
        com::VariantBool added = 0;
        QCOMPARE(db->Add("w", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        QCOMPARE(added, com::VARIANT_TRUE);
    }

    // While another process holds the lock, a change fails after the wait with its status
    // and leaves everything as it was; reads go on; once released, changes work again.
    void liveLockFailsTheChangeAfterTheWait() {
        QTemporaryDir dir;
        ui::ScopedHeadlessUi headless;
        auto db = openArchive(dir.path());
        auto cyphers = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
        cyphers->OpenCypherDatabase(dir.path());
        QFile txt(dir.filePath("c.txt"));
        QVERIFY(txt.open(QIODevice::WriteOnly));
        txt.write("A,1\n");
        txt.close();
        com::VariantBool added = 0;
        QCOMPARE(db->Add("kept", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        QCOMPARE(cyphers->AddCypher(txt.fileName(), "Kept"), com::S_OK);
        const QByteArray archive = readAll(db->archivePath());
        const QByteArray cypherDb = readAll(cyphers->databasePath());
        db->setLockTimeout(300ms);
        cyphers->setLockTimeout(300ms);
        headless->posted.clear();
        {
            Holder a(db->archivePath());
            Holder c(cyphers->databasePath());
            added = com::VARIANT_TRUE;
            QCOMPARE(db->Add("new", 1, com::VARIANT_FALSE, "GoN", "", &added), xml::STORE_E_LOCKED);
            QCOMPARE(added, com::VARIANT_FALSE);
            QCOMPARE(db->lastError(),
                     QStringLiteral("the archive is being changed by another program; try again"));
            QCOMPARE(db->MarkNotSent(), xml::STORE_E_LOCKED);
            QCOMPARE(db->AppendXml("<Object Word=\"x\"/>", com::VARIANT_TRUE), xml::STORE_E_LOCKED);
            QCOMPARE(cyphers->AddCypher(txt.fileName(), "New"), xml::STORE_E_LOCKED);
            QCOMPARE(cyphers->RemoveItem("*"), xml::STORE_E_LOCKED);
            QCOMPARE(records(*db), QStringList{"kept\tGoN"});
            QCOMPARE(cypherNames(*cyphers), QStringList{"Kept"});
            QCOMPARE(readAll(db->archivePath()), archive);
            QCOMPARE(readAll(cyphers->databasePath()), cypherDb);
            QVERIFY(headless->posted.empty());
            QVERIFY(headless->messages.empty());
            a.release();
            QCOMPARE(db->Add("new", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
            QCOMPARE(added, com::VARIANT_TRUE);
        }
        QCOMPARE(cyphers->RemoveItem("*"), com::S_OK);
        QCOMPARE(records(*openArchive(dir.path())), (QStringList{"kept\tGoN", "new\tGoN"}));
    }

    // Reads take no lock: while another process holds it, a reader sees the archive and
    // the marks in its journal; the journal is folded in by the next change.
    void readersTakeNoLock() {
        QTemporaryDir dir;
        ui::ScopedHeadlessUi headless;
        auto writer = openArchive(dir.path());
        com::VariantBool added = 0;
        for (const char* w : {"one", "two", "three"})
            QCOMPARE(writer->Add(w, 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        std::vector<PendingRecord> pending;
        QCOMPARE(writer->PendingRecords(&pending), com::S_OK);
        QCOMPARE(pending.size(), size_t(3));
        QCOMPARE(writer->MarkSent(pending[1]), com::S_OK);
        QCOMPARE(writer->SyncMarks(false), com::S_OK);
        const QString journal = xml::storeJournalPath(writer->archivePath());
        QVERIFY(QFile::exists(journal));

        Holder holder(writer->archivePath());
        auto reader = openArchive(dir.path());
        QElapsedTimer clock;
        clock.start();
        com::Variant v;
        QCOMPARE(reader->Query("Object[@Sent = '0']", &v), com::S_OK);
        QVERIFY(clock.elapsed() < 2000);
        QStringList unsent;
        for (const auto& d : v.toDispatchArray())
            unsent << readRecord(*d.as<IXObject>()).word;
        QCOMPARE(unsent, (QStringList{"one", "three"}));
        holder.release();

        QCOMPARE(reader->Add("four", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        QVERIFY(!QFile::exists(journal));
        QVERIFY(readAll(writer->archivePath()).contains("Sent=\"-1\" Word=\"two\""));
        QCOMPARE(records(*writer).size(), 4);
    }

    // A journal whose archive was replaced after it (a fold cut short by a crash) is
    // ignored by readers and dropped by the next append.
    void staleJournalIsIgnored() {
        QTemporaryDir dir;
        auto db = openArchive(dir.path());
        com::VariantBool added = 0;
        QCOMPARE(db->Add("one", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        const QString journal = xml::storeJournalPath(db->archivePath());
        QFile f(journal);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml::journalHeader({1, 2, 3, 4}) + "set 1 ?Word=one Sent=-1 Note=stale\n");
        f.close();
        QCOMPARE(records(*openArchive(dir.path())).size(), 1);
        QVERIFY(!readAll(db->archivePath()).contains("stale"));
        std::vector<PendingRecord> pending;
        QCOMPARE(openArchive(dir.path())->PendingRecords(&pending), com::S_OK);
        QCOMPARE(pending.size(), size_t(1));
        QCOMPARE(db->MarkSent(pending[0]), com::S_OK);
        QCOMPARE(db->SyncMarks(false), com::S_OK);
        QVERIFY(!readAll(journal).contains("stale"));
        QCOMPARE(openArchive(dir.path())->PendingRecords(&pending), com::S_OK);
        QVERIFY(pending.empty());
    }

    // A journal line that XML could not hold is skipped; the lines around it apply.
    void damagedJournalLineIsSkipped() {
        QTemporaryDir dir;
        auto db = openArchive(dir.path());
        com::VariantBool added = 0;
        for (const char* w : {"one", "two"})
            QCOMPARE(db->Add(w, 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(db->archivePath()).constData(), &st), 0);
        const xml::FileVersion version{st.st_dev, st.st_ino, st.st_size,
                                       std::int64_t(st.st_mtim.tv_sec) * 1000000000 +
                                           st.st_mtim.tv_nsec};
        QFile f(xml::storeJournalPath(db->archivePath()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml::journalHeader(version) + "set 1 ?Word=one Note=%01\n" +
                "set 2 ?Word=two Sent=-1\n");
        f.close();
        auto reader = openArchive(dir.path());
        com::Variant v;
        QCOMPARE(reader->Query("Object[@Sent = '0']", &v), com::S_OK);
        QCOMPARE(v.toDispatchArray().size(), size_t(1));
        QCOMPARE(readRecord(*v.toDispatchArray()[0].as<IXObject>()).word, QStringLiteral("one"));
    }

    // An open that must write the templates while another process holds the lock fails
    // with its reason, and the next use opens the archive once the lock is free.
    void openUnderAHeldLockIsRetried() {
        QTemporaryDir dir;
        ui::ScopedHeadlessUi headless;
        auto db = com::ComObject<IXDatabase>::make<XDatabase>();
        db->setLockTimeout(200ms);
        Holder holder(dir.filePath("Gematria.xml"));
        QCOMPARE(db->OpenDatabase(dir.path()), xml::STORE_E_LOCKED);
        QCOMPARE(db->lastError(),
                 QStringLiteral("the archive is being changed by another program; try again"));
        com::Variant v;
        QCOMPARE(db->Query("Object", &v), xml::STORE_E_LOCKED);
        holder.release();
        QCOMPARE(db->Query("Object", &v), com::S_OK);
        com::VariantBool added = 0;
        QCOMPARE(db->Add("late", 1, com::VARIANT_FALSE, "GoN", "", &added), com::S_OK);
        QCOMPARE(added, com::VARIANT_TRUE);
        QCOMPARE(records(*openArchive(dir.path())), QStringList{"late\tGoN"});
    }

    // Journal lines survive any text, and a line cut short is not an entry.
    // kill -9 at any moment of a change, of a fold past the journal's share and of a
    // compaction: every change that returned is there, at most the one under way besides,
    // and after a compaction the XML file alone holds exactly that.
    void killedChangesKeepWhatReturned_data() {
        QTest::addColumn<int>("markEvery");
        QTest::addColumn<int>("compactEvery");
        QTest::newRow("adds, updates, removes") << 0 << 0;
        QTest::newRow("and every record marked unsent") << 4 << 0;
        QTest::newRow("and compactions") << 0 << 3;
    }
    void killedChangesKeepWhatReturned() {
        QFETCH(int, markEvery);
        QFETCH(int, compactEvery);
        const std::vector<ChurnOp> ops = churnOps("w", 100000, markEvery, compactEvery);
        QElapsedTimer clock;
        clock.start();
        int runs = 0, killedInside = 0;
        while (runs < 6 || (runs < 16 && clock.elapsed() < 40000)) {
            QTemporaryDir dir;
            const State base = writeBaseArchive(dir.path(), 2000);
            QProcess churn;
            churn.start(driver(), {"churn", dir.path(), "w", "100000", QString::number(markEvery),
                                   QString::number(compactEvery)});
            QVERIFY(churn.waitForReadyRead(30000));
            // Anywhere from the first change to a few hundred later.
            QThread::msleep(QRandomGenerator::global()->bounded(1, 400));
            churn.kill();
            QVERIFY(churn.waitForFinished(30000));
            const QStringList lines =
                QString::fromUtf8(churn.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            QVERIFY2(!lines.isEmpty() && !lines.join(' ').contains('!'),
                     qPrintable(lines.join(' ')));
            const auto outcome = replayChurn(base, ops, lines);
            QVERIFY2(outcome, qPrintable(lines.join(' ')));
            const State& done = outcome->done;
            const State& withNext = outcome->withNext;
            const State found = stateOf(dir.path());
            killedInside += found == withNext && found != done;
            QVERIFY2(found == done || found == withNext,
                     qPrintable(QStringLiteral("after %1 changes: %2")
                                    .arg(lines.size())
                                    .arg(describe(only(found, "w")))));
            // The next process goes on from there, and a compaction leaves it in the file.
            auto db = openArchive(dir.path());
            QCOMPARE(db->Compact(), com::S_OK);
            QVERIFY(!QFile::exists(xml::storeJournalPath(dir.path() + "/Gematria.xml")));
            QCOMPARE(stateOfFileAlone(dir.path()), found);
            ++runs;
        }
        qInfo("%d runs, %d killed after a change was written and before it returned", runs,
              killedInside);
    }

    // kill -9 at each step of a change and of a fold, early and later in a run.
    void killedAtEachStep_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("time");
        for (const char* step :
             {"journal-written", "journal-synced", "file-saved", "journal-removed"})
            for (const int time : {1, 3, 10, 25})
                QTest::addRow("%s, time %d", step, time) << QString(step) << time;
    }
    void killedAtEachStep() {
        QFETCH(QString, step);
        QFETCH(int, time);
        // Marks every 4th round, a compaction every 3rd: every step comes round often.
        const std::vector<ChurnOp> ops = churnOps("w", 100, 4, 3);
        QTemporaryDir dir;
        const State base = writeBaseArchive(dir.path(), 2000);
        QProcess churn;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DV_CRASH_AT", step + ':' + QString::number(time));
        churn.setProcessEnvironment(env);
        churn.start(driver(), {"churn", dir.path(), "w", "100", "4", "3"});
        QVERIFY(churn.waitForFinished(60000));
        QCOMPARE(churn.exitStatus(), QProcess::CrashExit);
        const QStringList lines =
            QString::fromUtf8(churn.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const auto outcome = replayChurn(base, ops, lines);
        QVERIFY2(outcome, qPrintable(lines.join(' ')));
        const State& withNext = outcome->withNext;
        const State found = stateOf(dir.path());
        // Once its line is written the change under way survives a kill (a power cut only
        // once it is synced), and a fold loses none.
        QVERIFY2(found == withNext, qPrintable(QStringLiteral("after %1 changes: %2")
                                                   .arg(lines.size())
                                                   .arg(describe(only(found, "w")))));
        auto db = openArchive(dir.path());
        QCOMPARE(db->Compact(), com::S_OK);
        QCOMPARE(stateOfFileAlone(dir.path()), found);
    }

    // A kill inside an append leaves part of a line: readers skip it, and the next change
    // starts on a line of its own instead of after it.
    void cutJournalLineIsMendedByTheNextChange() {
        QTemporaryDir dir;
        writeBaseArchive(dir.path(), 2000);
        const QString journal = xml::storeJournalPath(dir.path() + "/Gematria.xml");
        auto db = openArchive(dir.path());
        com::VariantBool added = 0;
        QCOMPARE(db->Add("first", 1, 0, "GoN", "", &added), com::S_OK);
        QVERIFY(QFile::exists(journal));
        {
            QFile f(journal);
            QVERIFY(f.open(QIODevice::Append));
            f.write("append 2002 Object Word=cut");
        }
        QCOMPARE(only(stateOf(dir.path()), "first").size(), 1);
        auto other = openArchive(dir.path());
        QCOMPARE(other->Add("second", 2, 0, "GoN", "", &added), com::S_OK);
        const State found = stateOf(dir.path());
        QCOMPARE(found.size(), 2002);
        QCOMPARE(found.back().word, QStringLiteral("second"));
        QVERIFY(!readAll(journal).contains("cut"));
    }

    // Writers in several processes change the archive through the journal (and its folds)
    // while a reader follows: none loses another's change, the reader that stayed open
    // ends where a new one starts, and after a compaction the file alone says the same.
    void severalProcessesChangeThroughTheJournal() {
        QTemporaryDir dir;
        const State base = writeBaseArchive(dir.path(), 3000);
        auto reader = openArchive(dir.path());
        Drivers drivers;
        const QStringList prefixes{"x", "y", "z"};
        for (const QString& prefix : prefixes)
            drivers.start({"churn", dir.path(), prefix, "120"});
        int reads = 0;
        for (bool running = true; running; ++reads) {
            running = false;
            for (auto& p : drivers.running)
                running |= p->state() != QProcess::NotRunning;
            const State seen = stateOf(*reader);
            QCOMPARE(only(seen, "base"), base);
            QTest::qWait(5);
        }
        drivers.finish();
        const State found = stateOf(dir.path());
        for (const QString& prefix : prefixes) {
            State expected;
            for (const ChurnOp& op : churnOps(prefix, 120, 0, 0))
                op.apply(expected);
            QCOMPARE(only(found, prefix), expected);
        }
        QCOMPARE(found.size(), base.size() + 3 * 80);
        QCOMPARE(stateOf(*reader), found);
        QCOMPARE(reader->Compact(), com::S_OK);
        QCOMPARE(stateOfFileAlone(dir.path()), found);
        qInfo("%d reads while the writers ran", reads);
    }

    void journalLines_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("blanks and separators") << "a b=c?d&e\t";
        QTest::newRow("newline") << "one\ntwo";
        QTest::newRow("non-ASCII") << QString::fromUtf8("äש😀");
        QTest::newRow("empty") << "";
    }
    void journalLines() {
        QFETCH(QString, text);
        using Kind = xml::JournalEntry::Kind;
        const xml::JournalEntry entries[] = {
            {Kind::SetAttributes, 7, {{"Word", text}, {"Note", text}}, {{"Sent", "-1"}}, {}},
            {Kind::Append, 7, {}, {{"Word", text}, {"Note", text}}, "Object"},
            {Kind::Remove, 7, {{"Word", text}, {"Note", text}}, {}, {}},
            {Kind::SetEvery, 0, {}, {{"Note", text}}, "Object"},
        };
        for (const xml::JournalEntry& entry : entries) {
            const QByteArray line = xml::encodeEntry(entry);
            QCOMPARE(line.count('\n'), 1);
            QVERIFY(line.endsWith('\n'));
            const auto back = xml::decodeEntry(QByteArrayView(line).chopped(1));
            QVERIFY(back);
            QCOMPARE(int(back->kind), int(entry.kind));
            QCOMPARE(back->index, entry.index);
            QCOMPARE(back->name, entry.name);
            QCOMPARE(back->expect, entry.expect);
            QCOMPARE(back->assign, entry.assign);
            QVERIFY(!xml::decodeEntry(QByteArrayView(line).first(5)));
        }
    }

    // A call from inside an operation on the same thread (a nested event loop would make
    // one) is refused with a status instead of deadlocking on the store's own locks.
    void reEntryIsRefused() {
        QTemporaryDir dir;
        xml::StoreDocument store;
        QString error;
        QCOMPARE(store.operation(error,
                                 [&] {
                                     (void)store.open(dir.path(), {"Schema.xml", "SCHEMA", 218},
                                                      {"Gematria.xml", "DATABASE", 219});
                                 }),
                 com::S_OK);
        com::HRESULT inner = com::S_OK;
        QString innerError;
        QCOMPARE(store.change(error,
                              [&] {
                                  inner = store.change(innerError, [] { return true; });
                                  return false;
                              }),
                 com::S_OK);
        QCOMPARE(inner, xml::STORE_E_REENTERED);
        QVERIFY(!innerError.isEmpty());
        // The store works as before.
        QCOMPARE(store.change(error, [] { return true; }), com::S_OK);
    }
};

QTEST_GUILESS_MAIN(TestSharedStores)
#include "tst_sharedstores.moc"
