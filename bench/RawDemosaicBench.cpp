// Bayer demosaic methods on a 24 MP synthetic mosaic, all threads: the image is cut into
// 512-pixel tiles grown by a margin, as a raw render's tile tasks cut it, and every
// thread takes tiles until none is left. Reports Mpix/s per method (median of 3).
// --write-dng=<path> writes the same mosaic as a 16-bit Bayer DNG for the peer.

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchDng.h"
#include "BenchSupport.h"
#include "GenFilter/filters/AhdDemosaic.h"
#include "GenFilter/filters/AhdStrip.h"
#include "GenFilter/filters/BayerAdaptiveDemosaic.h"
#include "GenFilter/filters/BayerCandidateSelect.h"
#include "GenFilter/filters/BayerDirectionalDemosaic.h"
#include "GenFilter/filters/BilinearDemosaic.h"
#include "GenFilter/filters/BlockFillDemosaic.h"
#include "GenFilter/filters/IterativeBayerDemosaic.h"
#include "GenFilter/filters/LumaChromaDemosaic.h"
#include "GenFilter/filters/PolyphaseDemosaic.h"
#include "GenFilter/filters/TileCopy.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kTile = 512;
constexpr int kMargin = 16;
const CfaPattern kPattern = {{0, 1}, {1, 2}};

int cfaColour(int x, int y)
{
    return kPattern[size_t(y & 1)][size_t(x & 1)];
}

// Smooth colour waves with a fine texture on top, so direction tests have work to do.
uint16_t sampleAt(int x, int y)
{
    const int c = cfaColour(x, y);
    const double base = c == 0 ? 30000 + 20000 * std::sin(x * 0.011 + y * 0.007)
        : c == 1               ? 32000 + 22000 * std::sin(x * 0.009 - y * 0.012 + 1.0)
                               : 28000 + 18000 * std::cos(x * 0.006 + y * 0.010 + 2.0);
    const double texture = 3000 * std::sin(x * 0.9) * std::sin(y * 0.7);
    return uint16_t(std::max(0.0, std::min(65535.0, base + texture)));
}

const KSImageBuffer& mosaicImage()
{
    static const std::unique_ptr<KSImageBuffer> image = [] {
        auto m = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false),
                                                 IntRect(0, 0, kWidth, kHeight), 2, false);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(m->PixelAddress(0, y));
            for (int x = 0; x < kWidth; ++x) {
                uint16_t* p = row + 3 * x;
                p[0] = p[1] = p[2] = 0;
                p[cfaColour(x, y)] = sampleAt(x, y);
            }
        }
        return m;
    }();
    return *image;
}

using Kernel = std::function<bool(KSImageBuffer&)>;

void demosaicAllThreads(const KSImageBuffer& source, KSImageBuffer& destination, const Kernel& kernel)
{
    std::vector<IntRect> tiles;
    for (int y = 0; y < kHeight; y += kTile)
        for (int x = 0; x < kWidth; x += kTile)
            tiles.emplace_back(x, y, std::min(x + kTile, kWidth), std::min(y + kTile, kHeight));
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < tiles.size(); i = next++) {
            IntRect grown = tiles[i].Expanded(kMargin);
            grown.Intersect(source.bounds);
            KSImageBuffer tile(source.organization, grown, 2, false);
            CopyTile16(source, tile, IntRect());
            kernel(tile);
            CopyTile16(tile, destination, tiles[i]);
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < n; ++t)
        threads.emplace_back(work);
    for (auto& t : threads)
        t.join();
}

const RawKernelContext& context(bool integer)
{
    static const RawKernelContext c[2] = {[] {
                                              RawKernelContext k;
                                              InitRawKernelContext(k);
                                              return k;
                                          }(),
                                          [] {
                                              RawKernelContext k;
                                              InitRawKernelContext(k);
                                              k.integerVariants = true;
                                              return k;
                                          }()};
    return c[integer ? 1 : 0];
}

void runMethod(benchmark::State& state, const Kernel& kernel)
{
    const KSImageBuffer& source = mosaicImage();
    KSImageBuffer destination(source.organization, source.bounds, 2, false);
    for (auto _ : state)
        demosaicAllThreads(source, destination, kernel);
    state.counters["Mpix/s"]
        = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = std::max(1u, std::thread::hardware_concurrency());
}

void registerMethods()
{
    const std::vector<std::pair<std::string, Kernel>> methods = {
        {"level0_block_fill", [](KSImageBuffer& t) { return BlockFillDemosaicKernel(t, kPattern); }},
        {"level1_bilinear", [](KSImageBuffer& t) { return BilinearDemosaicKernel(t, kPattern); }},
        {"level2_adaptive", [](KSImageBuffer& t) { return BayerAdaptiveDemosaicKernel(context(true), t, kPattern); }},
        {"level2_adaptive_float",
         [](KSImageBuffer& t) { return BayerAdaptiveDemosaicKernel(context(false), t, kPattern); }},
        {"level3_ahd", [](KSImageBuffer& t) { return AhdDemosaicKernel(context(true), t, kPattern, 1, 2, 0.8f); }},
        {"ahd_strips", [](KSImageBuffer& t) { return AhdDemosaicKernel(context(true), t, kPattern, 1, 0, 0.8f); }},
        {"level8_workspace", [](KSImageBuffer& t) { return BayerWorkspaceDemosaic(t, kPattern, 8); }},
        {"level9_workspace", [](KSImageBuffer& t) { return BayerWorkspaceDemosaic(t, kPattern, 9); }},
        {"level10_directional",
         [](KSImageBuffer& t) {
             return BayerDirectionalPassKernel(t, 1, kPattern) && BayerDirectionalPassKernel(t, 0, kPattern);
         }},
        {"level11_refined", [](KSImageBuffer& t) { return BayerRefinedDemosaicKernel(t, kPattern); }},
        {"level4_sinc", [](KSImageBuffer& t) { return SincDemosaicKernel(t, kPattern, 3, 0.5f); }},
        {"level5_sharp", [](KSImageBuffer& t) { return SharpDemosaicKernel(t, kPattern, 0.3f, 0.2f); }},
        {"level6_diagonal", [](KSImageBuffer& t) { return DiagonalBilinearDemosaicKernel(t, kPattern); }},
        {"level7_edge_directed", [](KSImageBuffer& t) { return EdgeDirectedDemosaicKernel(t, kPattern, 0.1f); }},
        {"level12_luma_chroma", [](KSImageBuffer& t) { return LumaChromaDemosaicKernel(t, kPattern); }},
        // The iterative method and the refinement start from a bilinear estimate; the
        // selection from row-wise and column-wise candidates. Their timings include that.
        {"iterative_bayer",
         [](KSImageBuffer& t) {
             KSImageBuffer backup(t.organization, t.bounds, 2, false);
             return BilinearDemosaicKernel(t, kPattern) && IterativeBayerDemosaicKernel(t, backup, kPattern, 1);
         }},
        {"bilinear_weighted_refine",
         [](KSImageBuffer& t) {
             return BilinearDemosaicKernel(t, kPattern) && WeightedColorDifferenceRefineKernel(t, kPattern);
         }},
        {"candidate_select",
         [](KSImageBuffer& t) {
             KSImageBuffer horizontal(t.organization, t.bounds, 2, false);
             KSImageBuffer vertical(t.organization, t.bounds, 2, false);
             AhdDirectionalGreenKernel(t, horizontal, vertical, kPattern);
             AhdDirectionalChromaKernel(t, horizontal, vertical, kPattern);
             return DirectionalCandidateSelectKernel(context(true), t, kPattern, 3, vertical, horizontal);
         }},
    };
    for (const auto& m : methods)
        benchmark::RegisterBenchmark(("BM_Demosaic/" + m.first).c_str(), [kernel = m.second](benchmark::State& s) {
            runMethod(s, kernel);
        })->Apply(medianOfThree);
}

// A one-IFD 16-bit RGGB DNG of the mosaic, black 0, white 65535, identity colour matrix.
bool writeDng(const std::string& path)
{
    CfaDngFields fields;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.cfa = {0, 1, 1, 2};
    return writeCfaDng(path.c_str(), fields, sampleAt);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-dng=", 12) == 0)
            return writeDng(argv[i] + 12) ? 0 : 1;
    registerMethods();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
