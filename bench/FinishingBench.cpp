// The finishing routines at full size, median of 3 runs each, in Mpix/s:
// toFrameBuffer on a 5000 x 3000 float RGB image (gamma 2.2 into ProPhoto, so the power runs)
// into 8- and 16-bit frame buffers by the plain and the row-vector path, on one thread; and
// the edge-aware local contrast filter on a 6000 x 4000 float RGB image in 512-row strips on
// all threads.
#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "GenFilter/filters/EdgeAwareFilter.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "kslib/KSImage.h"

namespace {

Image<float>& randomImage(int w, int h)
{
    static std::vector<std::unique_ptr<Image<float>>> keep;
    for (const auto& im : keep)
        if (im->bounds.Width() == w && im->bounds.Height() == h)
            return *im;
    keep.push_back(
        std::make_unique<Image<float>>(PixelOrganization(ColorModelRGB, 3, false, 9999), IntRect(0, 0, w, h)));
    Image<float>& im = *keep.back();
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    const long long n = (long long)w * h * 3;
    for (long long i = 0; i < n; ++i)
        im.Data()[i] = dist(gen);
    return im;
}

void toFrameBufferBench(benchmark::State& state)
{
    const bool vector = state.range(0) != 0;
    const int bytes = int(state.range(1));
    Image<float>& src = randomImage(5000, 3000);
    KSImageBuffer dst(PixelOrganization(ColorModelRGB, 3, false, 1003), src.bounds, bytes, false);
    for (auto _ : state) {
        toFrameBuffer(src, dst, vector);
        benchmark::DoNotOptimize(dst.data);
    }
    state.counters["Mpix/s"]
        = benchmark::Counter(double(state.iterations()) * 5000.0 * 3000.0 / 1e6, benchmark::Counter::kIsRate);
}

void edgeAwareBench(benchmark::State& state)
{
    Image<float>& src = randomImage(6000, 4000);
    Image<float> dst(src.organization, src.bounds);
    const int threads = int(std::thread::hardware_concurrency());
    const int strip = 512;
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int top = next.fetch_add(strip); top < 4000; top = next.fetch_add(strip)) {
                    const IntRect r(0, top, 6000, std::min(4000, top + strip));
                    KSImageBuffer in(src, r), out(dst, r);
                    EdgeAwareFilterParams p;
                    p.spatialSigma = 25.0f;
                    p.rangeSigma = 0.5f;
                    p.computeFalloffTable();
                    applyEdgeAwareDetail(p, in, out, 0, 0, 50.0f, 0.0, 1.0);
                }
            });
        for (auto& th : pool)
            th.join();
        benchmark::DoNotOptimize(dst.data);
    }
    state.counters["Mpix/s"]
        = benchmark::Counter(double(state.iterations()) * 6000.0 * 4000.0 / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(toFrameBufferBench)
    ->ArgNames({"vector", "bytes"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(edgeAwareBench)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
