// The archive page with 100,000 records in the real engine: from the navigation to the
// page until its list is filled and painted, against the archive's Query("Object") alone.
#include "BrowserSession.h"
#include "MainWindow.h"
#include "ResScheme.h"
#include "WebPage.h"
#include "archive/IXDatabase.h"
#include "core/LibraryCache.h"
#include "navigation/IBrowser.h"
#include "navigation/PageAddress.h"
#include "support/EngineFixture.h"
#include "web/WebBrowser.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 100000;

struct World {
    QTemporaryDir home;
    loader::Library* lib = nullptr;
    com::ComPtr<dv::IXDatabase> archive;
    std::unique_ptr<host::BrowserSession> session;
    host::MainWindow* window = nullptr;
    com::ComPtr<host::WebBrowser> browser;
};

World* g_world = nullptr;

QVariant js(QWebEnginePage* page, const QString& code) {
    return dvtest::runScript(page, code, 60000);
}

// Whether the content frame's list shows its rows and has painted a frame since.
bool listPainted(QWebEnginePage* page) {
    return js(page, "(function () { const f = document.querySelector('iframe');"
                    " const d = f && f.contentDocument; if (!d) return false;"
                    " if (!d.querySelectorAll('.dv-row').length) return false;"
                    " const w = f.contentWindow; if (w.dvPainted) return true;"
                    " if (!w.dvAsked) { w.dvAsked = true;"
                    " w.requestAnimationFrame(() => { w.dvPainted = true; }); }"
                    " return false; })()")
        .toBool();
}

void writeArchive(const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<root xmlns=\"Schema.xml\">\n");
    for (int i = 0; i < kRecords; ++i)
        f.write(QStringLiteral("<Object Cypher=\"GoN\" NumericEquivalent=\"%1\" Sent=\"%2\" "
                               "Word=\"word%3\" Note=\"note %3\"/>\n")
                    .arg(i % 500 - 250)
                    .arg(i % 2 ? -1 : 0)
                    .arg(i)
                    .toUtf8());
    f.write("</root>\n");
}

void BM_Query(benchmark::State& state) {
    for (auto _ : state) {
        com::Variant records;
        g_world->archive->Query(QStringLiteral("Object"), &records);
        if (records.toDispatchArray().size() != std::size_t(kRecords))
            state.SkipWithError("the archive did not answer every record");
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_Query)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpenArchivePage(benchmark::State& state) {
    World& w = *g_world;
    const com::Variant address(dv::pageAddress(w.lib->path(), 215));
    const com::Variant blank(QStringLiteral("about:blank"));
    const com::Variant empty;
    for (auto _ : state) {
        state.PauseTiming();
        w.browser->Navigate2(&blank, &empty, &empty, &empty, &empty);
        QDeadlineTimer left(20000);
        while (w.window->page()->url().toString() != "about:blank" && !left.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
        // What OpenPage(215) does with the browser the band stored.
        w.browser->Navigate2(&address, &empty, &empty, &empty, &empty);
        QDeadlineTimer deadline(120000);
        while (!listPainted(w.window->page()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (deadline.hasExpired())
            state.SkipWithError("the list was not filled in time");
    }
}
BENCHMARK(BM_OpenArchivePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    dvtest::prepareEngine();
    host::registerResScheme();
    QApplication app(argc, argv);
    World world;
    g_world = &world;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(world.home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(world.home.filePath("data")));
    QDir().mkpath(world.home.filePath("lib"));
    const QString copy = world.home.filePath("lib/libombrel.so");
    QFile::copy(QStringLiteral(DV_BIN_DIR "/libombrel.so"), copy);
    writeArchive(world.home.filePath("lib/Gematria.xml"));
    const auto loaded = host::LibraryCache::instance().load(copy);
    world.lib = loaded.valueOr(nullptr);
    if (!world.lib || com::failed(world.lib->registerServer())) {
        fprintf(stderr, "cannot load the library: %s\n",
                qPrintable(loaded ? QString() : loaded.error().text));
        return 1;
    }
    world.archive = world.lib->create<dv::IXDatabase>(dv::CLSID_XDatabase);
    world.archive->OpenDatabase(world.home.filePath("lib"));
    world.session = std::make_unique<host::BrowserSession>(world.home.filePath("profile"));
    world.window = world.session->newWindow();
    world.window->resize(900, 800);
    world.window->show();
    world.browser = host::WebBrowser::make(world.window->view());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.browser.reset();
    world.session.reset();
    world.archive.reset();
    return 0;
}
