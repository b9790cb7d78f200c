// The archive with 100,000 records: open, add, query by value and mark unsent, next to a
// bare pugixml load and save of the same document; what the lock and the check for another
// process's save cost each operation, and an add after another process saved.
#include "archive/XDatabase.h"
#include "platform/xml/XmlStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

namespace {

constexpr int kRecords = 100000;

struct Archive {
    QTemporaryDir dir;
    QString file = dir.filePath("Gematria.xml");
    // note is written as it stands: "&#10;" makes every load check each value.
    explicit Archive(const QByteArray& note = "a note") {
        QByteArray text = "<root xmlns=\"Schema.xml\">\n<FileDescription>Database file for NUMYX "
                          "toolbar</FileDescription>\n";
        for (int i = 0; i < kRecords; ++i)
            text += "<Object Cypher=\"GoN\" NumericEquivalent=\"" +
                    QByteArray::number(i % 500 - 250) + "\" Sent=\"-1\" Word=\"word" +
                    QByteArray::number(i) + "\" Note=\"" + note + "\"/>\n";
        text += "</root>\n";
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
};

Archive& archive() {
    static Archive a;
    return a;
}

com::ComPtr<dv::XDatabase> openArchive() {
    auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
    db->OpenDatabase(archive().dir.path());
    return db;
}

void BM_OpenDatabase(benchmark::State& state) {
    auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
    for (auto _ : state)
        db->OpenDatabase(archive().dir.path());
}

// Notes with line ends are saved as character references, which a load must look into.
void BM_OpenDatabaseWithLineEnds(benchmark::State& state) {
    static Archive withLineEnds("two&#10;lines");
    auto db = com::ComObject<dv::IXDatabase>::make<dv::XDatabase>();
    for (auto _ : state)
        db->OpenDatabase(withLineEnds.dir.path());
}

void BM_BareLoad(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(archive().file);
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(path.constData()));
    }
}

void BM_Add(benchmark::State& state) {
    auto db = openArchive();
    // The benchmark body runs several times over the same file: keep the words new.
    static int n = 0;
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

void BM_BareSave(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(archive().dir.filePath("bare.xml"));
    pugi::xml_document doc;
    doc.load_file(QFile::encodeName(archive().file).constData());
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.save_file(path.constData(), "\t",
                                               pugi::format_indent | pugi::format_no_declaration));
}

void BM_QueryByValue(benchmark::State& state) {
    auto db = openArchive();
    for (auto _ : state) {
        com::Variant v;
        db->Query(QStringLiteral("Object[@NumericEquivalent = 18]"), &v);
        benchmark::DoNotOptimize(v.toDispatchArray().size());
    }
}

void BM_MarkNotSent(benchmark::State& state) {
    auto db = openArchive();
    for (auto _ : state)
        db->MarkNotSent();
}

// A change that finds nothing to do: the lock, the check of the file, no save.
void BM_LockAndCheck(benchmark::State& state) {
    xml::StoreDocument store;
    QString error;
    if (!store.open(archive().dir.path(), {"Schema.xml", "SCHEMA", 218},
                    {"Gematria.xml", "DATABASE", 219}))
        state.SkipWithError("the archive did not open");
    for (auto _ : state)
        store.change(error, [] { return false; });
}

// A read's check of the file.
void BM_ReadCheck(benchmark::State& state) {
    xml::StoreDocument store;
    QString error;
    if (!store.open(archive().dir.path(), {"Schema.xml", "SCHEMA", 218},
                    {"Gematria.xml", "DATABASE", 219}))
        state.SkipWithError("the archive did not open");
    for (auto _ : state)
        store.read(error, [] {});
}

// An add right after another process saved: the reload comes first.
void BM_AddAfterAnotherSave(benchmark::State& state) {
    auto mine = openArchive();
    auto other = openArchive();
    static int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        com::VariantBool added = 0;
        other->Add(QStringLiteral("other%1").arg(n), 7, com::VARIANT_FALSE, QStringLiteral("GoN"),
                   QString(), &added);
        state.ResumeTiming();
        mine->Add(QStringLiteral("mine%1").arg(n++), 7, com::VARIANT_FALSE, QStringLiteral("GoN"),
                  QString(), &added);
        if (added != com::VARIANT_TRUE) {
            state.SkipWithError("not added");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDatabaseWithLineEnds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryByValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkNotSent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockAndCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddAfterAnotherSave)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
