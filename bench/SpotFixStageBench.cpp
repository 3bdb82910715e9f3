// The spot-fix stage as a render runs it (bench/spot_fix_stage.sh): a 6000 x 4000 3-channel
// float picture, 8 tiles, in memory, median of 3.
//   One heal spot with a disc of radius r (feather 0) at the centre, the source patch around
//   (1000, 1000): prints "r <radius> <ms>" for r = 50, 100, 200 (the stage's copy of its input
//   included).
//   50 heal spots of radius 50 rendered in full, then the same list with one spot added,
//   starting from the cached result: prints "full50 <ms>" and "add1 <ms>"; and the stage's
//   input copy alone, "copy <ms>", which the added spot's render should be close to plus one
//   spot.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <QMap>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKeys.h"
#include "GenFilter/filters/SpotFixStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

const IntRect kPicture(0, 0, 6000, 4000);

template <typename F> double medianMs(F f)
{
    std::vector<double> ms;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int, const QString&, int) override
    {
        return kept;
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int, const QString&, int) override
    {
        kept = entry;
    }
    std::shared_ptr<ActiveImageCacheEntry> kept;
};

SpotFixInfo healSpot(double cx, double cy, int radius, double sx, double sy)
{
    const double diagonal = std::sqrt(6000.0 * 6000.0 + 4000.0 * 4000.0);
    SpotFixInfo spot;
    spot.stroke = BrushStroke(false, 2.0 * radius / diagonal, 0, 100, QPointF(cx / 6000.0, cy / 4000.0), 0).toString();
    spot.source = {QPointF(sx / 6000.0, sy / 4000.0)};
    spot.blend = SpotBlendHeal;
    return spot;
}

// One render of the stage: restore (or not) from cache, then Process; the output is dropped.
void runStage(const std::shared_ptr<KSImageBuffer>& picture, const SpotFixInfoList& spots,
              ActiveItemRenderCacheInterface& cache, bool keep)
{
    DummyAbortTester never;
    RenderParameters params;
    params.abortTester = &never;
    params.tileCount = 8;
    params.outputBounds = kPicture;
    params.stageOutputRect = kPicture;
    params.input = picture;
    params.parameters.setValue(ParamKeys::SptF, QVariant::fromValue(spots));
    SpotFixStage stage(nullptr);
    std::shared_ptr<ActiveImageCacheEntry> entry;
    stage.RestoreFromCache(cache, params, kPicture, entry);
    if (entry && entry->image)
        params.input = entry->image;
    if (stage.Process(params, nullptr, cache) != kKSResultSuccess)
        std::fprintf(stderr, "render failed\n");
    if (keep)
        stage.StoreToCache(cache, params, params.output);
}

} // namespace

int main()
{
    auto picture = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                   kPicture, 4, false);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = 0; y < 4000; ++y) {
        float* row = reinterpret_cast<float*>(picture->PixelAddress(0, y));
        for (int i = 0; i < 6000 * 3; ++i)
            row[i] = 0.5f + 0.3f * std::sin(0.01f * float(i / 3) + 0.013f * float(y)) + 0.05f * u(rng);
    }

    ActiveItemRenderCacheInterface none;
    for (int r : {50, 100, 200}) {
        const SpotFixInfoList one{healSpot(3000, 2000, r, 1000, 1000)};
        std::printf("r %d %.1f\n", r, medianMs([&] { runStage(picture, one, none, false); }));
    }

    SpotFixInfoList fifty;
    for (int i = 0; i < 50; ++i) {
        const double x = 300.0 + 540.0 * (i % 10), y = 400.0 + 760.0 * (i / 10);
        fifty.append(healSpot(x, y, 50, x + 150.0, y + 180.0));
    }
    SpotFixInfoList fiftyOne = fifty;
    fiftyOne.append(healSpot(3100, 2100, 50, 3400, 2350));
    std::printf("full50 %.1f\n", medianMs([&] { runStage(picture, fifty, none, false); }));
    MemoryCache cache;
    runStage(picture, fifty, cache, true);
    const std::shared_ptr<ActiveImageCacheEntry> cached = cache.kept;
    std::printf("add1 %.1f\n", medianMs([&] {
                    cache.kept = cached;
                    runStage(picture, fiftyOne, cache, false);
                }));
    std::printf("copy %.1f\n", medianMs([&] { picture->clone(); }));
    return 0;
}
