// The pages in the real engine over archives of 10,000 to 1,000,000 records: the archive
// page from the navigation until its list is filled and painted (against the archive's
// Query("Object") alone), the memory of the browser with it open, and how long any page
// takes to open.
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
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct World {
    QTemporaryDir home;
    loader::Library* lib = nullptr;
    com::ComPtr<dv::IXDatabase> archive;
    std::unique_ptr<host::BrowserSession> session;
    host::MainWindow* window = nullptr;
    com::ComPtr<host::WebBrowser> browser;
    int records = -1;
};

World* g_world = nullptr;

// Asks the page's main frame whether code is true, without holding up the event loop:
// the engine's own work runs on this thread too, and a wait that sleeps between questions
// (as a blocking script call does) stretches every navigation by its pauses. The question
// is asked again each time the previous answer has come.
class PagePoll {
public:
    PagePoll(QWebEnginePage* page, QString code)
        : m_page(page)
        , m_code(std::move(code)) {}
    bool yes() {
        if (!*m_asking) {
            *m_asking = true;
            m_page->runJavaScript(m_code, [asking = m_asking, said = m_said](const QVariant& v) {
                *asking = false;
                *said = v.toBool();
            });
        }
        return *m_said;
    }

private:
    QWebEnginePage* m_page;
    QString m_code;
    // Shared with answers that may come after the poll is gone.
    std::shared_ptr<bool> m_asking = std::make_shared<bool>(false);
    std::shared_ptr<bool> m_said = std::make_shared<bool>(false);
};

// Whether the content frame's list shows its rows and has painted a frame since.
const char* const kListPainted = "(function () { const f = document.querySelector('iframe');"
                                 " const d = f && f.contentDocument; if (!d) return false;"
                                 " if (!d.querySelectorAll('.dv-row').length) return false;"
                                 " const w = f.contentWindow; if (w.dvPainted) return true;"
                                 " if (!w.dvAsked) { w.dvAsked = true;"
                                 " w.requestAnimationFrame(() => { w.dvPainted = true; }); }"
                                 " return false; })()";

// Whether the page's content frame holds its loaded res: document.
const char* const kContentLoaded =
    "(function () { const f = document.querySelector('iframe');"
    " const d = f && f.contentDocument;"
    " return !!d && d.readyState === 'complete' && d.URL.startsWith('res:'); })()";

void writeArchive(const QString& path, int records) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<root xmlns=\"Schema.xml\">\n");
    for (int i = 0; i < records; ++i)
        f.write(QStringLiteral("<Object Cypher=\"GoN\" NumericEquivalent=\"%1\" Sent=\"%2\" "
                               "Word=\"word%3\" Note=\"note %3\"/>\n")
                    .arg(i % 500 - 250)
                    .arg(i % 2 ? -1 : 0)
                    .arg(i)
                    .toUtf8());
    f.write("</root>\n");
}

// The archive in the library's folder holds `records` records; a query after the change
// reads it afresh.
void useArchive(int records) {
    World& w = *g_world;
    if (w.records == records)
        return;
    writeArchive(w.home.filePath("lib/Gematria.xml"), records);
    w.records = records;
    com::Variant warm;
    w.archive->Query(QStringLiteral("Object[1]"), &warm);
}

// Resident and proportional memory of a process in bytes, from /proc: the proportional
// share counts a page that several processes map (the engine's libraries, the zygote's
// pages its renderers inherit) once among them all.
struct ProcessMemory {
    double resident = 0, proportional = 0;
};
ProcessMemory memoryOf(int pid) {
    ProcessMemory m;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Rss:", 0) == 0)
            m.resident = std::stod(line.substr(4)) * 1024.0;
        else if (line.rfind("Pss:", 0) == 0)
            m.proportional = std::stod(line.substr(4)) * 1024.0;
    }
    return m;
}

// The browser's memory: this process, and every process the engine started, its renderers
// among them (the zygote's children, so the browser's grandchildren).
struct BrowserMemory {
    ProcessMemory own, engine;
    double total() const { return own.resident + engine.resident; }
    double proportional() const { return own.proportional + engine.proportional; }
};
BrowserMemory browserMemory() {
    std::multimap<int, int> children; // parent to child
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int n = pid.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the parent follows the name's closing parenthesis.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            children.emplace(rest[1].toInt(), n);
    }
    BrowserMemory m;
    m.own = memoryOf(getpid());
    std::vector<int> open{getpid()};
    while (!open.empty()) {
        const int parent = open.back();
        open.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            const ProcessMemory child = memoryOf(it->second);
            m.engine.resident += child.resident;
            m.engine.proportional += child.proportional;
            open.push_back(it->second);
        }
    }
    return m;
}

// Bytes this process's allocator hands out now (its own mappings of large blocks too), and
// the freed bytes it keeps.
double heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}
double heapFreeBytes() {
    return double(mallinfo2().fordblks);
}

void navigateAndWait(benchmark::State& state, const com::Variant& address,
                     const std::function<bool()>& ready) {
    World& w = *g_world;
    const com::Variant empty;
    w.browser->Navigate2(&address, &empty, &empty, &empty, &empty);
    QDeadlineTimer deadline(120000);
    while (!ready() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    if (deadline.hasExpired())
        state.SkipWithError("the page did not come up in time");
}

// Leaves the page shown for a web page, as a user comes to the toolbar's pages.
void leaveForBlank(benchmark::State& state) {
    World& w = *g_world;
    navigateAndWait(state, com::Variant(QStringLiteral("about:blank")), [&w] {
        return w.window->page()->url().toString() == QLatin1String("about:blank");
    });
}

void BM_Query(benchmark::State& state) {
    useArchive(int(state.range(0)));
    for (auto _ : state) {
        com::Variant records;
        g_world->archive->Query(QStringLiteral("Object"), &records);
        if (records.toDispatchArray().size() != std::size_t(state.range(0)))
            state.SkipWithError("the archive did not answer every record");
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_Query)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// From OpenPage(215) until the list shows its rows; then the browser's memory with the
// page open.
void BM_OpenArchivePage(benchmark::State& state) {
    World& w = *g_world;
    useArchive(int(state.range(0)));
    const com::Variant address(dv::pageAddress(w.lib->path(), 215));
    leaveForBlank(state);
    // The archive alone, loaded by the library, before any page lists it.
    const BrowserMemory before = browserMemory();
    const double heapBefore = heapBytes();
    state.counters["archive_MB"] = before.total() / 1e6;
    state.counters["engine_MB"] = before.engine.resident / 1e6;
    BrowserMemory peak;
    double heap = 0, heapFree = 0;
    for (auto _ : state) {
        state.PauseTiming();
        leaveForBlank(state);
        state.ResumeTiming();
        PagePoll painted(w.window->page(), QLatin1String(kListPainted));
        navigateAndWait(state, address, [&painted] { return painted.yes(); });
        state.PauseTiming();
        if (const BrowserMemory now = browserMemory(); now.total() > peak.total()) {
            peak = now;
            heap = heapBytes();
            heapFree = heapFreeBytes();
        }
        state.ResumeTiming();
    }
    state.counters["browser_MB"] = peak.total() / 1e6;
    state.counters["browser_pss_MB"] = peak.proportional() / 1e6;
    // Where the page's share goes: this process (its heap apart) and the engine's processes.
    state.counters["page_own_MB"] = (peak.own.resident - before.own.resident) / 1e6;
    state.counters["page_heap_MB"] = (heap - heapBefore) / 1e6;
    state.counters["heap_free_MB"] = heapFree / 1e6;
    state.counters["page_engine_MB"] = (peak.engine.resident - before.engine.resident) / 1e6;
}
BENCHMARK(BM_OpenArchivePage)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Any page at 10,000 records, from a web page: until the content page inside it has loaded
// (its document complete).
void BM_OpenPage(benchmark::State& state) {
    World& w = *g_world;
    useArchive(10'000);
    const com::Variant address(dv::pageAddress(w.lib->path(), int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        leaveForBlank(state);
        state.ResumeTiming();
        PagePoll loaded(w.window->page(), QLatin1String(kContentLoaded));
        navigateAndWait(state, address, [&loaded] { return loaded.yes(); });
    }
}
// About, maintenance, cyphers, the archive, identical values and preferences.
BENCHMARK(BM_OpenPage)
    ->Arg(212)
    ->Arg(213)
    ->Arg(214)
    ->Arg(215)
    ->Arg(220)
    ->Arg(231)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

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
    writeArchive(world.home.filePath("lib/Gematria.xml"), 0);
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
