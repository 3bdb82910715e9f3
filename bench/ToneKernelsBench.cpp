// The composed 16-bit tone curve and the white-balance correction over a 6000 x 4000 float
// RGB image, on one thread and on all threads (median of 3 runs each).
// --write-ppm=<path> writes the same pixels as a 16-bit PPM and --write-lut=<path> the
// default tone table as a 65536 x 1 16-bit PGM, for the peer tool's equivalent table map.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "GenFilter/filters/ToneGainKernels.h"
#include "GenFilter/filters/ToneTables.h"
#include "GenFilter/filters/WhiteBalanceMatrices.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr size_t kPixels = size_t(kWidth) * kHeight;

// A diagonal ramp per channel with fine detail: every pixel a colour, every table region used.
int code(int x, int y, int c)
{
    return (x * 7 + y * 13 + c * 20011 + ((x / 3 + y / 5) % 7) * 900) % 65536;
}

const Planar& pristinePlanar()
{
    static const Planar p = [] {
        Planar q{std::vector<float>(kPixels), std::vector<float>(kPixels), std::vector<float>(kPixels)};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = size_t(y) * kWidth + size_t(x);
                q.r[i] = float(code(x, y, 0)) / 65535.0f;
                q.g[i] = float(code(x, y, 1)) / 65535.0f;
                q.b[i] = float(code(x, y, 2)) / 65535.0f;
            }
        return q;
    }();
    return p;
}

std::unique_ptr<KSImageBuffer> makeInterleaved()
{
    auto image = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1103),
                                                 IntRect(0, 0, kWidth, kHeight), 4, false);
    for (int y = 0; y < kHeight; ++y) {
        float* row = reinterpret_cast<float*>(image->PixelAddress(0, y));
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = float(code(x, y, c)) / 65535.0f;
    }
    return image;
}

void BM_ToneCurve16(benchmark::State& state)
{
    const int threads = int(state.range(0));
    std::shared_ptr<const std::vector<int>> forward, inverse;
    buildToneTables(forward, inverse);
    const Planar& source = pristinePlanar();
    Planar work = source;
    for (auto _ : state) {
        state.PauseTiming();
        work = source;
        state.ResumeTiming();
        inStrips(kHeight, threads, [&](int first, int count) {
            const size_t at = size_t(first) * kWidth;
            ToneGainKernels::applyToneCurve16(work.r.data() + at, work.g.data() + at, work.b.data() + at,
                                              size_t(count) * kWidth, forward->data(), 65536);
        });
        benchmark::DoNotOptimize(work.r.data());
    }
    state.counters["threads"] = threads;
}

void BM_WhiteBalanceCorrection(benchmark::State& state)
{
    const int threads = int(state.range(0));
    std::shared_ptr<const std::vector<int>> forward, inverse;
    buildToneTables(forward, inverse);
    std::vector<float> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    applyTempTintCorrection(std::vector<float>(matrix), matrix, 30, 20);
    const std::vector<float> levels = {1.0f, 1.0f, 1.0f};
    const auto source = makeInterleaved();
    const auto work = makeInterleaved();
    const size_t bytes = size_t(work->rowBytes) * kHeight;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work->data, source->data, bytes);
        state.ResumeTiming();
        inStrips(kHeight, threads, [&](int first, int count) {
            auto view = KSImageBuffer::borrowedView(*work, IntRect(0, first, kWidth, first + count));
            applyToneTableCorrection(*view, matrix, levels, *inverse, false);
        });
        benchmark::DoNotOptimize(work->data);
    }
    state.counters["threads"] = threads;
}

BENCHMARK(BM_ToneCurve16)->Apply(threadCounts)->Apply(medianOfThree);
BENCHMARK(BM_WhiteBalanceCorrection)->Apply(threadCounts)->Apply(medianOfThree);

bool writePpm(const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n65535\n", kWidth, kHeight);
    std::vector<unsigned char> line(size_t(kWidth) * 6);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = code(x, y, c);
                line[size_t(x * 3 + c) * 2] = (unsigned char)(v >> 8); // big-endian samples
                line[size_t(x * 3 + c) * 2 + 1] = (unsigned char)(v & 0xff);
            }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

bool writeLut(const char* path)
{
    std::shared_ptr<const std::vector<int>> forward, inverse;
    buildToneTables(forward, inverse);
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P5\n65536 1\n65535\n");
    for (int v : *forward) {
        const unsigned char be[2] = {(unsigned char)(v >> 8), (unsigned char)(v & 0xff)};
        std::fwrite(be, 1, 2, f);
    }
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-ppm=", 12) == 0)
            return writePpm(argv[i] + 12) ? 0 : 1;
        if (std::strncmp(argv[i], "--write-lut=", 12) == 0)
            return writeLut(argv[i] + 12) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
