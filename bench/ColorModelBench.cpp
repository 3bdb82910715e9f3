// Per-pixel cost of colour-model round trips over a 24 MP float RGB image.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "kslib/KSColorConversions.h"

namespace {

constexpr size_t kWidth = 6000;
constexpr size_t kHeight = 4000;
constexpr size_t kPixels = kWidth * kHeight;

std::vector<float>& image()
{
    static std::vector<float> pixels = [] {
        std::vector<float> v(kPixels * 3);
        for (size_t i = 0; i < kPixels; ++i) {
            v[3 * i] = float(i % kWidth) / kWidth;
            v[3 * i + 1] = float(i / kWidth) / kHeight;
            v[3 * i + 2] = float((i * 7) % 256) / 255.0f;
        }
        return v;
    }();
    return pixels;
}

template <typename Forward, typename Back> void roundTrip(benchmark::State& state, Forward forward, Back back)
{
    std::vector<float>& px = image();
    for (auto _ : state) {
        for (size_t i = 0; i < kPixels; ++i) {
            float* p = &px[3 * i];
            const ColorTriplef in{p[0], p[1], p[2]};
            ColorTriplef mid, out;
            forward(in, mid);
            back(mid, out);
            p[0] = out.c0;
            p[1] = out.c1;
            p[2] = out.c2;
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns/pixel"] = benchmark::Counter(double(kPixels) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RgbHsvRoundTrip(benchmark::State& state)
{
    roundTrip(
        state, [](const ColorTriplef& a, ColorTriplef& b) { rgbToHsv(a, b); },
        [](const ColorTriplef& a, ColorTriplef& b) { hsvToRgb(a, b); });
}

void BM_RgbHslRoundTrip(benchmark::State& state)
{
    roundTrip(
        state, [](const ColorTriplef& a, ColorTriplef& b) { rgbToHsl(a, b); },
        [](const ColorTriplef& a, ColorTriplef& b) { hslToRgb(a, b); });
}

void BM_RgbLabRoundTrip(benchmark::State& state)
{
    roundTrip(
        state, [](const ColorTriplef& a, ColorTriplef& b) { rgbToLab(a, b); },
        [](const ColorTriplef& a, ColorTriplef& b) { labToRgb(a, b); });
}

void BM_LinearRgbXyzRoundTrip(benchmark::State& state)
{
    roundTrip(
        state, [](const ColorTriplef& a, ColorTriplef& b) { linearRgbToXyz(a, b); },
        [](const ColorTriplef& a, ColorTriplef& b) { xyzToLinearRgb(a, b); });
}

void BM_LinearRgbLuvRoundTrip(benchmark::State& state)
{
    roundTrip(
        state,
        [](const ColorTriplef& a, ColorTriplef& b) {
            ColorTripled l;
            linearRgbToLuv(ColorTripled{a.c0, a.c1, a.c2}, l);
            b = ColorTriplef{float(l.c0), float(l.c1), float(l.c2)};
        },
        [](const ColorTriplef& a, ColorTriplef& b) {
            ColorTripled r;
            luvToLinearRgb(ColorTripled{a.c0, a.c1, a.c2}, r);
            b = ColorTriplef{float(r.c0), float(r.c1), float(r.c2)};
        });
}

} // namespace

BENCHMARK(BM_RgbHsvRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RgbHslRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RgbLabRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LinearRgbXyzRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LinearRgbLuvRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
