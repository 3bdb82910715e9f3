// The basic panel stage over a linear ProPhoto float image on all threads: 6000 x 4000 and a
// 2 MP preview (1732 x 1155), clarity 0 and 50, with exposure and contrast moved so the gain
// tables are in use. Reports wall-clock milliseconds (median of 3) and Mpix/s.
// --write-ppm=<path> writes the 6000 x 4000 pixels (gamma 1.8, 16-bit) for the peer tool.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <QThread>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/BasicPanelStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

// A smooth gradient with detail at several scales, values 0..1 in linear light.
float sampleAt(int x, int y, int c, int w, int h)
{
    const float gx = float(x) / float(w), gy = float(y) / float(h);
    const float detail = 0.08f * float(((x / 9) + (y / 13) + c) % 5) / 4.0f;
    return std::fmin(1.0f, 0.02f + 0.7f * gx * (0.4f + 0.6f * gy) + detail + 0.05f * float(c));
}

std::shared_ptr<KSImageBuffer> makeImage(int w, int h)
{
    auto img = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearProPhoto),
                                               IntRect(0, 0, w, h), 4, false);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<float*>(img->PixelAddress(0, y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = sampleAt(x, y, c, w, h);
    }
    return img;
}

bool writePpm(int w, int h, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n65535\n", w, h);
    std::vector<unsigned char> line(size_t(w) * 6);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto v = (unsigned short)(std::pow(sampleAt(x, y, c, w, h), 1.0f / 1.8f) * 65535.0f + 0.5f);
                line[size_t(x * 3 + c) * 2] = (unsigned char)(v >> 8);
                line[size_t(x * 3 + c) * 2 + 1] = (unsigned char)(v & 0xff);
            }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

void BM_BasicPanel(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1)), clarity = int(state.range(2));
    const auto image = makeImage(w, h);
    DummyAbortTester neverAborts;
    ActiveItemRenderCacheInterface cache;
    const int tiles = QThread::idealThreadCount();
    for (auto _ : state) {
        RenderParameters params;
        params.abortTester = &neverAborts;
        params.tileCount = tiles;
        params.input = image;
        params.sourceView = image;
        params.outputRegion = image->bounds;
        params.outputBounds = image->bounds;
        params.parameters.setValue(paramKey("CFex"), 0.3);
        params.parameters.setValue(paramKey("CFbc"), 15);
        params.parameters.setValue(paramKey("CFcl"), clarity);
        BasicPanelStage stage(nullptr, 0);
        if (stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache) != kKSResultSuccess)
            state.SkipWithError("the stage failed");
        benchmark::DoNotOptimize(params.output);
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(w) * h / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = tiles;
}
BENCHMARK(BM_BasicPanel)
    ->Args({6000, 4000, 0})
    ->Args({6000, 4000, 50})
    ->Args({1732, 1155, 0})
    ->Args({1732, 1155, 50})
    ->Apply(medianOfThree);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-ppm=", 12) == 0)
            return writePpm(6000, 4000, argv[i] + 12) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
