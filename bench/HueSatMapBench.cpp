// A 90 x 30 x 1 hue/saturation map with sRGB value encoding, then the hue-preserving tone step
// through the default raw tone table, over a 6000 x 4000 float linear ProPhoto image, on one
// thread and on all threads (median of 3 runs each). Reports Mpix/s.
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "platform/dng/DngBaselineRender.h"
#include "platform/dng/DngHueSatMap.h"

using namespace platform::dng;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// Every hue, saturation and level, some above 1.
const Planar& pristine()
{
    static const Planar p = [] {
        Planar q{std::vector<float>(kPixels), std::vector<float>(kPixels), std::vector<float>(kPixels)};
        for (size_t i = 0; i < kPixels; ++i) {
            q.r[i] = float((i * 7) % 4099) / 3900.0f;
            q.g[i] = float((i * 13 + 1000) % 4093) / 3900.0f;
            q.b[i] = float((i * 29 + 2000) % 4091) / 3900.0f;
        }
        return q;
    }();
    return p;
}

DngHueSatMap profileLikeMap()
{
    DngHueSatMap m;
    m.setDivisions(90, 30, 1);
    for (uint32_t h = 0; h < 90; ++h)
        for (uint32_t s = 0; s < 30; ++s)
            m.setEntry(h, s, 0,
                       {float(int(h % 7) - 3), 0.9f + 0.01f * float((h + s) % 20), 0.95f + 0.005f * float(s % 10)});
    return m;
}

void BM_HueSatMapAndTone(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const DngHueSatMap map = profileLikeMap();
    const DngHueSatMapApplier applier(map, makeEncodingTables(kMapEncodingSRGB));
    const Dng1dTable tone(DngDefaultToneCurve::instance());
    const Planar& source = pristine();
    Planar work = source;
    for (auto _ : state) {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        inStrips(kHeight, threads, [&](int first, int count) {
            const size_t at = size_t(first) * kWidth;
            const size_t n = size_t(count) * kWidth;
            float* r = work.r.data() + at;
            float* g = work.g.data() + at;
            float* b = work.b.data() + at;
            applier.applyRow(r, g, b, r, g, b, n);
            applyRgbToneRow(tone, r, g, b, r, g, b, n);
        });
        benchmark::DoNotOptimize(work.r.data());
    }
    state.counters["threads"] = threads;
    state.counters["Mpix/s"]
        = benchmark::Counter(double(kPixels) * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HueSatMapAndTone)->Apply(threadCounts)->Apply(medianOfThree);

} // namespace

BENCHMARK_MAIN();
