// The archive at 10,000, 100,000 and 1,000,000 records: each change (a synced journal line),
// queries and walks by value next to bare pugixml XPath and a plain scan of the document,
// opening next to a bare load, and an import next to the bare pugixml merge. Each
// benchmark works on its own copy of the archive file.
#include "archive/IXRecords.h"
#include "archive/XDatabase.h"
#include "platform/xml/XmlStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <pugixml.hpp>
#include <unistd.h>

namespace {

// The archive text of n records: values spread over 500 numbers, every record sent.
const QByteArray& archiveText(int n) {
    static std::map<int, QByteArray> texts;
    QByteArray& text = texts[n];
    if (text.isEmpty()) {
        text = "<root xmlns=\"Schema.xml\">\n<FileDescription>Database file for NUMYX "
               "toolbar</FileDescription>\n";
        for (int i = 0; i < n; ++i)
            text += "<Object Cypher=\"GoN\" NumericEquivalent=\"" +
                    QByteArray::number(i % 500 - 250) + "\" Sent=\"-1\" Word=\"word" +
                    QByteArray::number(i) + "\" Note=\"a note\"/>\n";
        text += "</root>\n";
    }
    return text;
}

// A folder of its own with the archive of n records.
struct Archive {
    QTemporaryDir dir;
    QString file = dir.filePath("Gematria.xml");
    explicit Archive(int n, const QByteArray& text = {}) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text.isEmpty() ? archiveText(n) : text);
    }
    com::ComPtr<dv::XDatabase> open() const {
        auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
        db->OpenDatabase(dir.path());
        return db;
    }
};

// The query the pages and numyx ask for a word.
QString wordQuery(const QString& word) {
    return QStringLiteral("Object[@Word = %1]").arg(xml::xpathLiteral(word));
}

int records(const benchmark::State& state) {
    return int(state.range(0));
}

void BM_OpenDatabase(benchmark::State& state) {
    const Archive a(records(state));
    auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
    for (auto _ : state)
        db->OpenDatabase(a.dir.path());
}

// The store's own load without and with the element list and indexes: what keeping the
// index costs an open.
void openStore(benchmark::State& state, bool indexed) {
    const Archive a(records(state));
    for (auto _ : state) {
        xml::StoreDocument store;
        if (indexed)
            store.setIndexedAttributes("Word", "NumericEquivalent");
        (void)store.open(a.dir.path(), {"Schema.xml", "SCHEMA", 218},
                         {"Gematria.xml", "DATABASE", 219});
    }
}
void BM_OpenStore(benchmark::State& state) {
    openStore(state, false);
}
void BM_OpenStoreIndexed(benchmark::State& state) {
    openStore(state, true);
}

void BM_BareLoad(benchmark::State& state) {
    const Archive a(records(state));
    const QByteArray path = QFile::encodeName(a.file);
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(path.constData()));
    }
}

void BM_Add(benchmark::State& state) {
    const Archive a(records(state));
    auto db = a.open();
    int n = 0;
    for (auto _ : state) {
        com::VariantBool added = 0;
        const com::HRESULT hr = db->Add(QStringLiteral("new%1").arg(n++), 7, com::VARIANT_FALSE,
                                        QStringLiteral("GoN"), QString(), &added);
        if (hr != com::S_OK || added != com::VARIANT_TRUE) {
            state.SkipWithError("not added");
            break;
        }
    }
}

// Each removes another word of the archive, found by its word as the pages and numyx ask.
void BM_RemoveItem(benchmark::State& state) {
    const Archive a(records(state));
    auto db = a.open();
    int n = 0;
    for (auto _ : state) {
        com::VariantBool removed = 0;
        db->RemoveItem(wordQuery(QStringLiteral("word%1").arg(n++ * 7 % records(state))), &removed);
        if (removed != com::VARIANT_TRUE) {
            state.SkipWithError("not removed");
            break;
        }
    }
}

void BM_UpdateNode(benchmark::State& state) {
    const Archive a(records(state));
    auto db = a.open();
    auto obj = com::ComObject<dv::IXObject>::make<dv::XObject>();
    int n = 0;
    for (auto _ : state) {
        const QString word = QStringLiteral("word%1").arg(n * 7 % records(state));
        obj->put_Word(word);
        obj->put_Cypher(QStringLiteral("GoN"));
        obj->put_Numeric(n % 500);
        obj->put_Note(QStringLiteral("changed %1").arg(n++));
        if (db->UpdateNode(wordQuery(word), obj.get()) != com::S_OK) {
            state.SkipWithError("not updated");
            break;
        }
    }
}

// Each call finds every record sent: outside the timing the file is replaced by one of
// sent records and the archive reads it in. With `thenWalk` the timing takes in the walk
// of every record that follows, which pays for what the mark left to the records.
void markNotSent(benchmark::State& state, bool thenWalk) {
    const Archive a(records(state));
    auto db = a.open();
    const QString fresh = a.file + QStringLiteral(".sent");
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile f(fresh);
            f.open(QIODevice::WriteOnly);
            f.write(archiveText(records(state)));
            // On the disk first, so that the mark's own sync does not wait for this file.
            f.flush();
            ::fsync(f.handle());
        }
        QFile::remove(a.file);
        QFile::rename(fresh, a.file);
        int sent = 0;
        db->WalkRecords({}, [&](const dv::RecordView& r) { sent += r.sent; });
        if (sent != records(state)) {
            state.SkipWithError("not every record sent");
            break;
        }
        // The old file is freed now that the archive let go of it: the file system's own
        // journal is written before the mark's sync would wait for it.
        if (const int dir = ::open(QFile::encodeName(a.dir.path()).constData(), O_RDONLY);
            dir >= 0) {
            ::syncfs(dir);
            ::close(dir);
        }
        state.ResumeTiming();
        if (db->MarkNotSent() != com::S_OK) {
            state.SkipWithError("not marked");
            break;
        }
        if (thenWalk) {
            std::size_t unsent = 0;
            db->WalkRecords({}, [&](const dv::RecordView& r) { unsent += !r.sent; });
            benchmark::DoNotOptimize(unsent);
        }
    }
}

void BM_MarkNotSent(benchmark::State& state) {
    markNotSent(state, false);
}

void BM_MarkNotSentThenWalkAll(benchmark::State& state) {
    markNotSent(state, true);
}

// Sent marks on every pending record in turn; with `syncEach` each is synced on its own,
// as a change that must survive when it returns, else the journal takes them in synced
// groups, as the upload makes them.
void markSent(benchmark::State& state, bool syncEach) {
    const Archive a(records(state));
    auto db = a.open();
    db->MarkNotSent();
    std::vector<dv::PendingRecord> pending;
    db->PendingRecords(&pending);
    size_t next = 0;
    for (auto _ : state) {
        if (next == pending.size()) {
            state.SkipWithError("no record left to mark");
            break;
        }
        db->MarkSent(pending[next++]);
        if (syncEach)
            db->SyncMarks(false);
    }
    if (!syncEach)
        db->SyncMarks(false);
}

void BM_MarkSent(benchmark::State& state) {
    markSent(state, false);
}

void BM_MarkSentSynced(benchmark::State& state) {
    markSent(state, true);
}

// The fold of a journal into the file: one whole save, as a large journal, the end of a
// bulk run and a clean exit pay it.
void BM_Compact(benchmark::State& state) {
    const Archive a(records(state));
    auto db = a.open();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        com::VariantBool added = 0;
        db->Add(QStringLiteral("new%1").arg(n++), 7, com::VARIANT_FALSE, QStringLiteral("GoN"),
                QString(), &added);
        state.ResumeTiming();
        db->Compact();
    }
}

// The query and its count; with `takeAll` the caller takes every object too (the objects
// are made when taken).
void query(benchmark::State& state, const QString& q, bool takeAll) {
    const Archive a(records(state));
    auto db = a.open();
    for (auto _ : state) {
        com::Variant v;
        db->Query(q, &v);
        benchmark::DoNotOptimize(takeAll ? v.toDispatchArray().size() : v.arraySize());
    }
}

void BM_QueryByValue(benchmark::State& state) {
    query(state, QStringLiteral("Object[@NumericEquivalent = 18]"), false);
}

void BM_QueryByValueTakeAll(benchmark::State& state) {
    query(state, QStringLiteral("Object[@NumericEquivalent = 18]"), true);
}

// The same records through the walk: no component object per record.
void BM_WalkByValue(benchmark::State& state) {
    const Archive a(records(state));
    auto db = a.open();
    for (auto _ : state) {
        int found = 0;
        db->WalkRecords(
            {.value = 18, .unsentOnly = false, .pendingOnly = false, .fromPosition = 0, .limit = 0},
            [&](const dv::RecordView&) { ++found; });
        benchmark::DoNotOptimize(found);
    }
}

void BM_BareXPathByValue(benchmark::State& state) {
    const Archive a(records(state));
    pugi::xml_document doc;
    doc.load_file(QFile::encodeName(a.file).constData());
    const pugi::xpath_query q("Object[@NumericEquivalent = 18]");
    for (auto _ : state)
        benchmark::DoNotOptimize(q.evaluate_node_set(doc.first_child()).size());
}

// What a loop of plain C over the loaded document takes: compare the attribute's text.
void BM_PlainScanByValue(benchmark::State& state) {
    const Archive a(records(state));
    pugi::xml_document doc;
    doc.load_file(QFile::encodeName(a.file).constData());
    for (auto _ : state) {
        int found = 0;
        for (pugi::xml_node n = doc.first_child().first_child(); n; n = n.next_sibling())
            found += std::strcmp(n.attribute("NumericEquivalent").value(), "18") == 0;
        benchmark::DoNotOptimize(found);
    }
}

void BM_QueryAll(benchmark::State& state) {
    query(state, QStringLiteral("Object"), false);
}

void BM_QueryAllTakeAll(benchmark::State& state) {
    query(state, QStringLiteral("Object"), true);
}

void BM_WalkAll(benchmark::State& state) {
    const Archive a(records(state));
    auto db = a.open();
    for (auto _ : state) {
        std::size_t bytes = 0;
        db->WalkRecords({}, [&](const dv::RecordView& r) { bytes += r.word.size(); });
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_BareXPathAll(benchmark::State& state) {
    const Archive a(records(state));
    pugi::xml_document doc;
    doc.load_file(QFile::encodeName(a.file).constData());
    const pugi::xpath_query q("Object");
    for (auto _ : state)
        benchmark::DoNotOptimize(q.evaluate_node_set(doc.first_child()).size());
}

// The import of a file of as many records as the archive holds, as numyx archive import
// does it: open the archive, append the file's document element, save.
QString importFile(const Archive& a, int n) {
    const QString path = a.dir.filePath("import.xml");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(archiveText(n));
    return path;
}

void BM_Import(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const Archive a(records(state));
        const QString file = importFile(a, records(state));
        state.ResumeTiming();
        auto db = a.open();
        if (db->AppendXml(file, com::VARIANT_FALSE) != com::S_OK)
            state.SkipWithError("not imported");
    }
}

// The bare pugixml merge: load both, append a copy, save the whole.
void BM_BareMerge(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const Archive a(records(state));
        const QString file = importFile(a, records(state));
        state.ResumeTiming();
        pugi::xml_document doc, import;
        doc.load_file(QFile::encodeName(a.file).constData());
        import.load_file(QFile::encodeName(file).constData());
        doc.first_child().append_copy(import.first_child());
        doc.save_file(QFile::encodeName(a.file).constData(), "\t",
                      pugi::format_indent | pugi::format_no_declaration);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000);
}

} // namespace

BENCHMARK(BM_OpenDatabase)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStore)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStoreIndexed)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoad)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveItem)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateNode)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkNotSent)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MarkNotSentThenWalkAll)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MarkSent)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(5000);
BENCHMARK(BM_MarkSentSynced)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(2000);
BENCHMARK(BM_Compact)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueryByValue)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryByValueTakeAll)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkByValue)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareXPathByValue)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScanByValue)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAll)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryAllTakeAll)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAll)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareXPathAll)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareMerge)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
