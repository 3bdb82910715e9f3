#pragma once

// Pieces the benchmark drivers share: strips of rows run on threads at once, the thread
// counts and the median-of-3 settings of a benchmark.

#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

// Three float planes of one image.
struct Planar
{
    std::vector<float> r, g, b;
};

// Runs work(firstRow, rowCount) on `threads` horizontal strips of `height` rows at once.
template <typename Work> void inStrips(int height, int threads, Work work)
{
    std::vector<std::thread> pool;
    const int rows = height / threads;
    for (int t = 0; t < threads; ++t) {
        const int first = t * rows;
        const int count = t == threads - 1 ? height - first : rows;
        pool.emplace_back([=] { work(first, count); });
    }
    for (auto& th : pool)
        th.join();
}

// One thread, and every thread of the machine when it has more than one.
inline void threadCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    const int all = int(std::thread::hardware_concurrency());
    if (all > 1)
        b->Arg(all);
}

// One iteration a run, three runs, their median (and the other aggregates) reported in
// milliseconds of wall clock.
inline void medianOfThree(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();
}
