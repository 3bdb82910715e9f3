// Cost of cutting a region into 1,000 tiles and running one empty task per tile on the
// global thread pool: the overhead a tiled render pays before any pixel work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include <QThreadPool>

#include "kslib/KSRect.h"

namespace {

const IntRect kRegion(0, 0, 6000, 4000);
constexpr uint32_t kTiles = 1000;

void BM_DivideIntoSquares(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<IntRect> tiles = kRegion.DivideIntoSquares(kTiles);
        benchmark::DoNotOptimize(tiles.data());
    }
    state.counters["ns/tile"] = benchmark::Counter(double(kTiles) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DivideAndDispatchEmptyTiles(benchmark::State& state)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    std::atomic<int> done{0};
    for (auto _ : state) {
        const std::vector<IntRect> tiles = kRegion.DivideIntoSquares(kTiles);
        for (const IntRect& t : tiles) {
            pool->start([&done, t] {
                benchmark::DoNotOptimize(t);
                done.fetch_add(1, std::memory_order_relaxed);
            });
        }
        pool->waitForDone();
    }
    if (done.load() != int(kTiles * state.iterations()))
        state.SkipWithError("not every tile ran");
    state.counters["ns/tile"] = benchmark::Counter(double(kTiles) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["threads"] = pool->maxThreadCount();
}

} // namespace

BENCHMARK(BM_DivideIntoSquares)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DivideAndDispatchEmptyTiles)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
