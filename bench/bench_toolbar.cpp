// The toolbar's interactive costs: one key release in the text box (value, show, leave
// the word in the archive), "Compute Value" over a large page selection, and opening the
// cypher list, which values the word under every cypher.
#include "archive/XDatabase.h"
#include "core/Gematria.h"
#include "cypherdb/CypherDatabase.h"
#include "navigation/Browser.h"
#include "platform/module/LibraryObjects.h"
#include "platform/ui/HeadlessUi.h"
#include "support/TestBrowser.h"
#include "toolbar/ToolbarWindow.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace dv;

namespace {

// A toolbar over a temporary library folder, its objects made directly.
struct Bench {
    QTemporaryDir dir;
    ui::ScopedHeadlessUi ui;
    // Held as members so that the creator below hands the toolbar the same objects the benchmarks
    // set up: cyphers added through b.cyphers are in the database the toolbar is given.
    com::ComPtr<Browser> carrier = com::ComObject<IBrowser>::make<Browser>();
    com::ComPtr<XDatabase> archive = com::ComObject<IXDatabase>::make<XDatabase>();
    com::ComPtr<CypherDatabase> cyphers = com::ComObject<ICypherDatabase>::make<CypherDatabase>();
    com::ComPtr<TestBrowser> browser = com::ComObject<browser::IWebBrowser2>::make<TestBrowser>();
    QWidget host;
    std::unique_ptr<ToolbarWindow> toolbar;

    Bench() {
        library::setPath(dir.filePath(QStringLiteral("libombrel.so")));
        library::setCreator(
            [this](const com::Guid& c, const com::Guid& i, void** p) -> com::HRESULT {
                // A Gematria is made afresh for each request. QueryInterface takes a reference for
                // the caller, which keeps the object alive once the temporary pointer goes.
                if (c == CLSID_Gematria)
                    return com::ComObject<IGematria>::make<Gematria>()->QueryInterface(i, p);
                if (c == CLSID_Browser)
                    return carrier->QueryInterface(i, p);
                if (c == CLSID_XDatabase)
                    return archive->QueryInterface(i, p);
                if (c == CLSID_CypherDatabase)
                    return cyphers->QueryInterface(i, p);
                return com::CLASS_E_CLASSNOTAVAILABLE;
            });
        toolbar = std::make_unique<ToolbarWindow>();
        toolbar->create(&host, QRect(0, 0, 600, 30));
        toolbar->setBrowser(browser.get());
    }
    ~Bench() {
        // The toolbar goes first, while the creator can still serve anything it asks for. Then the
        // creator is cleared, as it captures this and would otherwise outlive the members it uses.
        toolbar.reset();
        library::setCreator({});
    }
};

QString word(qsizetype length) {
    QString w;
    w.reserve(length);
    // Lowercase letters in turn, starting over after z: length 28 gives a to z, then ab.
    for (qsizetype i = 0; i < length; ++i)
        w += QLatin1Char(char('a' + i % 26));
    return w;
}

void BM_KeyReleaseIn500CharacterWord(benchmark::State& state) {
    Bench b;
    b.toolbar->textBox()->setText(word(500));
    // One event serves all rounds, since sendEvent delivers it before returning and does not take
    // ownership. A release types nothing, so the box keeps its 500 letters.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    for (auto _ : state) {
        QApplication::sendEvent(b.toolbar->textBox(), &release);
        // The page selection the release empties comes back for the next round.
        b.browser->selectionType = QStringLiteral("Text");
    }
    QString shown = b.toolbar->valueBox()->text();
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_KeyReleaseIn500CharacterWord)->Unit(benchmark::kMicrosecond);

void BM_ComputeValueOf1MBSelection(benchmark::State& state) {
    Bench b;
    b.browser->selectionType = QStringLiteral("Text");
    b.browser->selectionText = word(1 << 20);
    bool handled = false;
    for (auto _ : state)
        b.toolbar->handleMessage(wm::Command, commandParam(cmd::ComputeValue), 0, &handled);
    // Counts one byte per character: 1 << 20 is 1,048,576 letters, though the QString holds each
    // in two bytes.
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_ComputeValueOf1MBSelection)->Unit(benchmark::kMillisecond);

// Opening the list with 50 stored cyphers: the word valued under each, shown beside it.
void BM_ValuesUnder50CyphersWhenTheListOpens(benchmark::State& state) {
    Bench b;
    QFile text(b.dir.filePath(QStringLiteral("cypher.txt")));
    if (!text.open(QIODevice::WriteOnly))
        return state.SkipWithError("cannot write the cypher file");
    // Writes one line per letter, "A,1" to "Z,26": for C, 'C' - 'A' + 1 is 3.
    for (char c = 'A'; c <= 'Z'; ++c)
        text.write(QByteArray(1, c) + "," + QByteArray::number(c - 'A' + 1) + "\n");
    // AddCypher gets only the file's name, so the buffered lines must be written out first.
    text.close();
    for (int i = 0; i < 50; ++i)
        b.cyphers->AddCypher(text.fileName(), QStringLiteral("Cypher %1").arg(i));
    bool handled = false;
    // Sent once, after the cyphers are stored and before the loop, so that only showValuesInList
    // is timed.
    b.toolbar->handleMessage(ui::kCypherListMessage, 0, 0, &handled);
    b.toolbar->textBox()->setText(word(30));
    for (auto _ : state)
        b.toolbar->showValuesInList();
    // The 50 added cyphers and one entry besides. A shorter list would make the timing look better
    // than it is.
    if (b.toolbar->cypherList()->count() != 51)
        state.SkipWithError("the list does not hold the 50 cyphers");
}
BENCHMARK(BM_ValuesUnder50CyphersWhenTheListOpens)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication, whose constructor picks the platform; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each Bench holds a QWidget, which needs an existing QApplication, so the benchmarks can run
    // only after this.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
