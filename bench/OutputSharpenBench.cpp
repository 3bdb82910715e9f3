// Output sharpening (High, radius 3.25) of an 8000 x 5333 16-bit RGB image on all threads.
// --write-ppm=<path> writes the same pixels as a 16-bit PPM for the peer tool;
// --print-sigma prints the blur sigma the render uses for it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <QThread>

#include <benchmark/benchmark.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/OutputSharpenPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kWidth = 8000, kHeight = 5333;
constexpr int kAmountHigh = 3;
constexpr float kRadius = 3.25f;

// A smooth gradient with fine detail, so that the mask has edges everywhere.
std::shared_ptr<KSImageBuffer> makeImage()
{
    PixelOrganization org(ColorModelRGB, 3, false, 1003);
    org.orientation = 1;
    auto img = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, kWidth, kHeight), 2, false);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<unsigned short*>(img->PixelAddress(0, y));
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int base = (x * 3 + y * 2 + c * 4000) % 28000;
                const int detail = ((x / 3 + y / 5 + c) % 7) * 600;
                row[x * 3 + c] = (unsigned short)(base + detail);
            }
    }
    return img;
}

MediaParams highParams()
{
    MediaParams params;
    PrintSharpeningParams& s = params.displayParams().outputSharpeningForWrite();
    s.amount = kAmountHigh;
    s.radius = kRadius;
    return params;
}

bool writePpm(const KSImageBuffer& img, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n32768\n", kWidth, kHeight);
    std::vector<unsigned char> line(size_t(kWidth) * 6);
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const unsigned short*>(img.PixelAddress(0, y));
        for (int i = 0; i < kWidth * 3; ++i) {
            line[size_t(i) * 2] = (unsigned char)(row[i] >> 8); // PPM samples are big-endian
            line[size_t(i) * 2 + 1] = (unsigned char)(row[i] & 0xff);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

void BM_OutputSharpenHigh(benchmark::State& state)
{
    const auto image = makeImage();
    const MediaParams params = highParams();
    const int tiles = QThread::idealThreadCount();
    for (auto _ : state) {
        auto result = outputSharpenImageBuffer(image, image->bounds, tiles, params, nullptr);
        if (!result || result == image)
            state.SkipWithError("sharpening failed");
        benchmark::DoNotOptimize(result);
    }
    state.counters["threads"] = tiles;
}
BENCHMARK(BM_OutputSharpenHigh)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-ppm=", 12) == 0)
            return writePpm(*makeImage(), argv[i] + 12) ? 0 : 1;
        if (std::strcmp(argv[i], "--print-sigma") == 0) {
            std::printf("%.6f\n", double(outputSharpenSigma(kWidth, 1.0, kRadius)));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
