// Filling a list view by handle as a page does: 100,000 items with five sub-items each,
// then the one coalesced signal the view hears; and the handle lookup on its own.
#include "platform/window/ListView.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

namespace lv = window::listView;

constexpr int kItems = 100000;
constexpr int kSubItems = 5;

// Appends each row at the current item count, so rows keep their order; sub-items start at 1
// because 0 is the item's own text, set by the insertion.
void fill(window::WindowHandle h) {
    for (int i = 0; i < kItems; ++i) {
        const int row = lv::insertItem(h, lv::itemCount(h), QStringLiteral("word"));
        for (int s = 1; s <= kSubItems; ++s)
            lv::setItemText(h, row, s, QStringLiteral("text"));
    }
}

void BM_FillByHandle(benchmark::State& state) {
    for (auto _ : state) {
        window::ListViewModel model;
        const window::WindowHandle h = window::handleOf(&model);
        // Runs to kSubItems inclusive: column 0 for the item and 1 to 5 for its sub-items, six in
        // all.
        for (int c = 0; c <= kSubItems; ++c)
            lv::insertColumn(h, c, QStringLiteral("Column"), window::ColumnAlignment::Left, 80);
        int signalled = 0;
        QObject::connect(&model, &window::ListViewModel::rowsInserted,
                         [&](int, int count) { signalled += count; });
        fill(h);
        // No event loop runs during the benchmark, so the pending insertion has to be delivered
        // here, before the count is compared.
        model.flush();
        if (signalled != kItems)
            state.SkipWithError("the fill did not arrive as one insertion");
        benchmark::DoNotOptimize(lv::itemCount(h));
    }
    // Counts rows, not texts: an iteration adds 100,000 items though it also sets 500,000 sub-item
    // texts.
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FillByHandle)->Unit(benchmark::kMillisecond);

// The model is made once, outside the loop, so only the lookup is timed.
void BM_HandleLookup(benchmark::State& state) {
    window::ListViewModel model;
    const window::WindowHandle h = window::handleOf(&model);
    for (auto _ : state)
        benchmark::DoNotOptimize(lv::modelOf(h));
}
BENCHMARK(BM_HandleLookup);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
