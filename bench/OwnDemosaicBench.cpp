// The program's own Bayer and X-Trans demosaics alone on a 24 MP (6000 x 4000) synthetic
// mosaic, cut into tiles as the early raw pipeline's tile tasks cut it, on one thread and on
// all threads (each thread takes tiles until none is left). Reports Mpix/s (median of 3).
// --write-dng=<bayer|xtrans>:<path> writes the same mosaic as a 16-bit CFA DNG for the peer.

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchDng.h"
#include "BenchSupport.h"
#include "FrameworkLib/raw/DemosaicToneTables.h"
#include "FrameworkLib/raw/EarlyRawDemosaic.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
const CfaPattern kBayer = {{0, 1}, {1, 2}};
const CfaPattern kXTrans = {{1, 2, 1, 1, 0, 1}, {0, 1, 0, 2, 1, 2}, {1, 2, 1, 1, 0, 1},
                            {1, 0, 1, 1, 2, 1}, {2, 1, 2, 0, 1, 0}, {1, 0, 1, 1, 2, 1}};

// Smooth colour waves with a fine texture on top, so the direction tests have work to do.
uint16_t sampleAt(const CfaPattern& p, int x, int y)
{
    const size_t n = p.size();
    const int c = p[size_t(y) % n][size_t(x) % n];
    const double base = c == 0 ? 30000 + 20000 * std::sin(x * 0.011 + y * 0.007)
        : c == 1               ? 32000 + 22000 * std::sin(x * 0.009 - y * 0.012 + 1.0)
                               : 28000 + 18000 * std::cos(x * 0.006 + y * 0.010 + 2.0);
    const double texture = 3000 * std::sin(x * 0.9) * std::sin(y * 0.7);
    return uint16_t(std::max(0.0, std::min(65535.0, base + texture)));
}

std::unique_ptr<KSImageBuffer> makeMosaic(const CfaPattern& p)
{
    auto m = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false),
                                             IntRect(0, 0, kWidth, kHeight), 2, false);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(m->PixelAddress(0, y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = sampleAt(p, x, y);
    }
    return m;
}

void demosaicTiles(const KSImageBuffer& source, KSImageBuffer& out, const CfaPattern& p, int tile, int threads)
{
    std::vector<IntRect> tiles;
    for (int top = 0; top < kHeight; top += tile)
        for (int left = 0; left < kWidth; left += tile)
            tiles.push_back(IntRect(left, top, std::min(left + tile, kWidth), std::min(top + tile, kHeight)));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i; (i = next++) < tiles.size();) {
            KSImageBuffer view(out, tiles[i]);
            if (!demosaicFullResolution(source, view, p, nullptr))
                failed = true;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (auto& t : pool)
        t.join();
    if (failed)
        throw std::runtime_error("demosaic failed");
}

void run(benchmark::State& state, const CfaPattern& p, int tile, int threads)
{
    static std::unique_ptr<KSImageBuffer> mosaics[2];
    auto& source = mosaics[p.size() == 6 ? 1 : 0];
    if (!source)
        source = makeMosaic(p);
    DemosaicToneTables::shared(); // built once per process, not part of the rate
    KSImageBuffer out(PixelOrganization(ColorModelRGB, 3, false), source->bounds, 2, false);
    for (auto _ : state)
        demosaicTiles(*source, out, p, tile, threads);
    state.counters["Mpix/s"]
        = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void registerAll()
{
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, all}) {
        const std::string suffix = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(("Bayer" + suffix).c_str(), [threads](benchmark::State& s) {
            run(s, kBayer, 512, threads);
        })->Apply(medianOfThree);
        // 452 + 2 x 30 = 512: the working image of a tile is one interpolation tile.
        benchmark::RegisterBenchmark(("XTrans" + suffix).c_str(), [threads](benchmark::State& s) {
            run(s, kXTrans, 452, threads);
        })->Apply(medianOfThree);
    }
}

bool writeDng(const CfaPattern& p, const std::string& path)
{
    CfaDngFields fields;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.patternSize = uint16_t(p.size());
    for (const auto& row : p)
        for (int c : row)
            fields.cfa.push_back(uint8_t(c));
    return writeCfaDng(path.c_str(), fields, [&p](int x, int y) { return sampleAt(p, x, y); });
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--write-dng=bayer:", 0) == 0)
            return writeDng(kBayer, a.substr(18)) ? 0 : 1;
        if (a.rfind("--write-dng=xtrans:", 0) == 0)
            return writeDng(kXTrans, a.substr(19)) ? 0 : 1;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
