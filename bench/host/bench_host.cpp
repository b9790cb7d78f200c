// The browser's start-up to the first painted page, for the bare engine and for a window
// with one band (each a child process, timed from its start to the page's report of its
// second animation frame), and a page selection read through the automation object.
#include "PaintServer.h"
#include "TestBand.h"
#include "bands/BandSite.h"
#include "platform/registry/Registry.h"
#include "platform/window/Window.h"
#include "support/EngineFixture.h"
#include "web/WebBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

PaintServer& server() {
    static PaintServer s;
    return s;
}

// A registry and a profile of the benchmark's own, with the test band registered.
struct Home {
    QTemporaryDir dir;
    Home() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        reg::Key key;
        reg::Key::create(reg::Root::LocalMachine, "Software\\Microsoft\\Internet Explorer\\Toolbar",
                         &key);
        key.setValue(CLSID_TestBand.toString(), reg::Value::binary({}));
        const QString classKey = "CLSID\\" + CLSID_TestBand.toString();
        reg::Key::create(reg::Root::ClassesRoot, classKey, &key);
        key.setValue(QString(), reg::Value::string("Test Band"));
        reg::Key::create(reg::Root::ClassesRoot, classKey + "\\InprocServer32", &key);
        key.setValue(QString(), reg::Value::string(DV_TESTBAND_PATH));
    }
};

// Made before the first child starts; the children inherit its variables.
Home& home() {
    static Home h;
    return h;
}

std::map<std::string, double>& meanSeconds() {
    static std::map<std::string, double> means;
    return means;
}

// Seconds from starting program to its page's report of a painted frame; negative when
// the page did not report within a minute.
double timeToFirstPaint(const QString& program) {
    static int run = 0;
    const int n = ++run;
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    child.start(program, {QString::fromStdString(server().pageUrl(n))});
    Clock::time_point painted;
    const bool ok = server().waitPainted(n, std::chrono::seconds(60), &painted);
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished();
    }
    return ok ? std::chrono::duration<double>(painted - start).count() : -1;
}

void firstPaint(benchmark::State& state, const QString& program, const std::string& name) {
    home();
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError(qPrintable(program + " is not built"));
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double seconds = timeToFirstPaint(program);
        if (seconds < 0) {
            state.SkipWithError("the page did not report its paint");
            return;
        }
        total += seconds;
        state.SetIterationTime(seconds);
    }
    meanSeconds()[name] = total / double(state.iterations());
}

// The bare engine and program in turns, so that the load of a shared machine weighs on
// both alike; the time is the program's, the counters give both means and their ratio.
void alternating(benchmark::State& state, const QString& program) {
    home();
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError(qPrintable(program + " is not built"));
        return;
    }
    double bare = 0, band = 0;
    for (auto _ : state) {
        const double b = timeToFirstPaint(DV_BENCH_DIR "/bench_bareview");
        const double w = timeToFirstPaint(program);
        if (b < 0 || w < 0) {
            state.SkipWithError("the page did not report its paint");
            return;
        }
        bare += b;
        band += w;
        state.SetIterationTime(w);
    }
    const double runs = double(state.iterations());
    state.counters["bare_ms"] = 1000 * bare / runs;
    state.counters["band_ms"] = 1000 * band / runs;
    state.counters["ratio"] = band / bare;
}

void BM_FirstPaint_BandAgainstBare_Alternating(benchmark::State& state) {
    alternating(state, DV_BENCH_DIR "/bench_bandview");
}
void BM_FirstPaint_DodevavovoAgainstBare_Alternating(benchmark::State& state) {
    alternating(state, DV_BIN_DIR "/dodevavovo");
}

void BM_FirstPaint_BareView(benchmark::State& state) {
    firstPaint(state, DV_BENCH_DIR "/bench_bareview", "bare");
}
void BM_FirstPaint_ViewWithBand(benchmark::State& state) {
    firstPaint(state, DV_BENCH_DIR "/bench_bandview", "band");
}
void BM_FirstPaint_Dodevavovo(benchmark::State& state) {
    firstPaint(state, DV_BIN_DIR "/dodevavovo", "dodevavovo");
}

// Spins the event loop until done() holds or the time is up.
template <class F> bool waitFor(F done, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void BM_SelectionRead(benchmark::State& state) {
    QWebEngineView view;
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    view.load(QUrl(QString::fromStdString(server().pageUrl(0))));
    if (!waitFor([&] { return loaded; })) {
        state.SkipWithError("the page did not load");
        return;
    }
    view.page()->runJavaScript("const r = document.createRange();"
                               "r.selectNodeContents(document.getElementById('t'));"
                               "getSelection().addRange(r);");
    if (!waitFor([&] { return view.hasSelection(); })) {
        state.SkipWithError("nothing was selected");
        return;
    }
    // The way a band goes: the site's service, the document, its selection, a range.
    auto site =
        host::BandSite::make(window::handleOf(&view), host::WebBrowser::make(&view), nullptr);
    com::ComPtr<browser::IWebBrowser2> webBrowser;
    site->QueryService(browser::SID_SWebBrowserApp, browser::IID_IWebBrowser2,
                       webBrowser.putVoid());
    QString text;
    for (auto _ : state) {
        com::ComPtr<com::IDispatch> document;
        webBrowser->get_Document(document.put());
        com::ComPtr<browser::IHTMLSelectionObject> selection;
        document.as<browser::IHTMLDocument2>()->get_selection(selection.put());
        QString type;
        selection->get_type(&type);
        com::ComPtr<com::IDispatch> range;
        selection->createRange(range.put());
        range.as<browser::IHTMLTxtRange>()->get_text(&text);
        benchmark::DoNotOptimize(text);
    }
    if (text != QLatin1String("Some text to select in the page."))
        state.SkipWithError("the selection read the wrong text");
    site->disconnect();
}

} // namespace

BENCHMARK(BM_FirstPaint_BareView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstPaint_ViewWithBand)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_FirstPaint_Dodevavovo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstPaint_BandAgainstBare_Alternating)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_FirstPaint_DodevavovoAgainstBare_Alternating)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_SelectionRead)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    dvtest::prepareEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& means = meanSeconds();
    if (means.count("bare"))
        for (const char* other : {"band", "dodevavovo"})
            if (means.count(other))
                std::printf("first paint, %s / bare engine: %.2f (goal: at most 1.30)\n", other,
                            means.at(other) / means.at("bare"));
    return 0;
}
