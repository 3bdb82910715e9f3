// Adaptive Lanczos resize of a 6000 x 4000 RGB 16-bit image: down to 1500 x 1000 and
// up by 2, on one thread and on all threads (horizontal strips, one per thread, as the
// render framework's tiles do). `--write-ppm=<path>` first writes the same pixels as a
// 16-bit PPM for the peer tools (see scale_lanczos_vs_peers.sh).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSImageUtilsResample.h"

namespace {

const int kWidth = 6000;
const int kHeight = 4000;

// Smooth gradients with a fine pattern, on the 0..32768 scale.
unsigned short SampleAt(int x, int y, int c)
{
    const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(c) * 83492791u;
    const int base = (x * 5 + y * 3 + c * 4000) % 28000;
    return (unsigned short)(base + int(h % 4096));
}

const Image<unsigned short>& Source()
{
    static std::unique_ptr<Image<unsigned short>> image;
    if (!image) {
        image.reset(
            new Image<unsigned short>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, kWidth, kHeight)));
        for (int y = 0; y < kHeight; ++y) {
            unsigned short* row = image->PixelPtr(0, y);
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = SampleAt(x, y, c);
        }
    }
    return *image;
}

bool WritePpm(const std::string& path)
{
    const Image<unsigned short>& image = Source();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n65535\n", kWidth, kHeight);
    std::vector<unsigned char> row(size_t(kWidth) * 6);
    for (int y = 0; y < kHeight; ++y) {
        const unsigned short* in = image.PixelPtr(0, y);
        for (int i = 0; i < kWidth * 3; ++i) {
            const unsigned v = unsigned(in[i]) * 65535u / 32768u; // our 0..32768 scale to 0..65535
            row[size_t(i) * 2] = (unsigned char)(v >> 8);
            row[size_t(i) * 2 + 1] = (unsigned char)(v & 0xff);
        }
        if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) {
            std::fclose(f);
            return false;
        }
    }
    return std::fclose(f) == 0;
}

void Resize(benchmark::State& state, int outWidth, int outHeight)
{
    const Image<unsigned short>& source = Source();
    const int threads = int(state.range(0)) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
    const IntRect output(0, 0, outWidth, outHeight);
    Image<unsigned short> destination(source.organization, output);
    const std::vector<IntRect> strips = output.DivideIntoHorizontalStrips(unsigned(threads));
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (const IntRect& strip : strips)
            workers.emplace_back([&, strip] {
                Image<unsigned short> tile(destination, strip);
                KSImageUtils::ScaleLanczosAdapt(tile, source, source.bounds, output);
            });
        for (std::thread& t : workers)
            t.join();
        benchmark::DoNotOptimize(destination.data);
    }
    state.counters["threads"] = double(threads);
}

void BM_LanczosDownTo1500x1000(benchmark::State& state)
{
    Resize(state, 1500, 1000);
}
void BM_LanczosUp2x(benchmark::State& state)
{
    Resize(state, kWidth * 2, kHeight * 2);
}

BENCHMARK(BM_LanczosDownTo1500x1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LanczosUp2x)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const char* flag = "--write-ppm=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            if (!WritePpm(argv[i] + std::strlen(flag))) {
                std::fprintf(stderr, "cannot write %s\n", argv[i] + std::strlen(flag));
                return 1;
            }
            continue;
        }
        rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
