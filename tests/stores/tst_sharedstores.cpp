#include "archive/XDatabase.h"
#include "cypherdb/CypherDatabase.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/xml/XmlStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>

using namespace dv;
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
