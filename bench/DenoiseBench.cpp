// Noise reduction (both branches, 6 levels) of a 3900 x 2900 image, on one thread and on
// every thread in strips grown by a margin, as the detail stage tiles it. Reported per
// megapixel. --write-ppm=<path> writes the same pixels as 16-bit RGB for the peer tool.
// --speed-check times the fast colour smoother and doDenoise against their reference forms
// at full size and prints the report lines and whether the results match.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "GenFilter/filters/DenoiseSpeedChecks.h"
#include "GenFilter/filters/GradPyrDenoise.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/RandomGenerator.h"

namespace {

constexpr int kWidth = 3900, kHeight = 2900;
constexpr int kMargin = 48; // even: the colour branch works on a grid of two

// 16-bit RGB: a smooth gradient with edges, plus noise.
std::vector<unsigned short> makeRgb()
{
    std::vector<unsigned short> rgb(size_t(kWidth) * kHeight * 3);
    RandomGenerator random(7);
    size_t i = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const float base = 0.2f + 0.5f * float(x) / kWidth + ((x / 300 + y / 200) % 2) * 0.15f;
                const float v = base + 0.04f * float(c) + 0.08f * (random.nextFloat() - 0.5f);
                rgb[i++] = (unsigned short)std::clamp(int(v * 65535.0f), 0, 65535);
            }
    return rgb;
}

const std::vector<unsigned short>& rgbPixels()
{
    static const std::vector<unsigned short> pixels = makeRgb();
    return pixels;
}

std::shared_ptr<KSImageBuffer> yuvImage(const IntRect& rect)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), rect, 4, false);
    const std::vector<unsigned short>& rgb = rgbPixels();
    for (int y = rect.top; y < rect.bottom; ++y) {
        float* p = reinterpret_cast<float*>(image->PixelAddress(rect.left, y));
        const unsigned short* s = rgb.data() + (size_t(y) * kWidth + rect.left) * 3;
        for (int x = rect.left; x < rect.right; ++x, p += 3, s += 3) {
            const float r = s[0] / 65535.0f, g = s[1] / 65535.0f, b = s[2] / 65535.0f;
            p[0] = 0.299f * r + 0.587f * g + 0.114f * b;
            p[1] = -0.147f * r - 0.289f * g + 0.436f * b;
            p[2] = 0.615f * r - 0.515f * g - 0.1f * b;
        }
    }
    return image;
}

DenoiseSettings settings()
{
    DenoiseSettings s;
    s.lumStrength = 50;
    s.colorStrength = 50;
    s.levels = 6;
    s.detail = 50;
    s.smooth = 25;
    return s;
}

std::vector<float> statistics()
{
    std::vector<float> s(28, 0.0f);
    s[17] = 0.004f;
    s[24] = 0.002f;
    return s;
}

void BM_DenoiseOneThread(benchmark::State& state)
{
    const auto source = yuvImage(IntRect(0, 0, kWidth, kHeight));
    for (auto _ : state) {
        state.PauseTiming();
        auto work = source->clone();
        state.ResumeTiming();
        doDenoise(*work, settings(), statistics(), nullptr, nullptr);
        benchmark::DoNotOptimize(work->data);
    }
    state.counters["ms_per_MP"]
        = benchmark::Counter(double(state.iterations()) * (kWidth * double(kHeight) / 1e6) / 1e3,
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DenoiseAllThreads(benchmark::State& state)
{
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const int strip = (kHeight / threads + 1) & ~1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<KSImageBuffer>> tiles;
        for (int top = 0; top < kHeight; top += strip)
            tiles.push_back(
                yuvImage(IntRect(0, std::max(0, top - kMargin), kWidth, std::min(kHeight, top + strip + kMargin))));
        state.ResumeTiming();
        std::vector<std::thread> workers;
        for (const auto& tile : tiles)
            workers.emplace_back([tile] {
                doDenoise(*tile, settings(), statistics(), nullptr, nullptr);
                benchmark::DoNotOptimize(tile->data);
            });
        for (std::thread& t : workers)
            t.join();
    }
    state.counters["threads"] = threads;
    state.counters["ms_per_MP"]
        = benchmark::Counter(double(state.iterations()) * (kWidth * double(kHeight) / 1e6) / 1e3,
                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DenoiseOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DenoiseAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

bool writePpm(const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n65535\n", kWidth, kHeight);
    const std::vector<unsigned short>& rgb = rgbPixels();
    std::vector<unsigned char> bytes(rgb.size() * 2);
    for (size_t i = 0; i < rgb.size(); ++i) {
        bytes[2 * i] = (unsigned char)(rgb[i] >> 8); // PPM samples are big-endian
        bytes[2 * i + 1] = (unsigned char)(rgb[i] & 0xff);
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void printCheck(const char* name, const DenoiseSpeedCheck& check)
{
    std::printf("%s: match[%s] worst difference[%g]\n", name, check.match ? "true" : "false",
                double(check.worstDifference));
    for (const QString& line : check.timing.reportLines())
        std::printf("%s\n", qPrintable(line));
}

int speedCheck()
{
    const DenoiseSpeedCheck colour = checkColorSmoothingSpeed();
    printCheck("Colour smoothing 1580 x 1000", colour);
    const DenoiseSpeedCheck denoise = checkDenoiseSpeed();
    printCheck("Denoise 3900 x 2900", denoise);
    return colour.match && denoise.match ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-ppm=", 12) == 0)
            return writePpm(argv[i] + 12) ? 0 : 1;
        else if (std::strcmp(argv[i], "--speed-check") == 0)
            return speedCheck();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
