#include "GenFilter/filters/ComputeBasicStatisticsPipeline.h"

#include <cmath>
#include <map>

#include <QUuid>
#include <gtest/gtest.h>

#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

// The render cache of an active item, kept in memory.
class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    MemoryCache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 3) {}
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int stageNumber,
                                                  const QString& cacheKey, int) override
    {
        ++lookups;
        const auto it = entries.find(makeKey(stageNumber, cacheKey));
        return it == entries.end() ? nullptr : it->second;
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int stageNumber,
               const QString& cacheKey, int) override
    {
        entries[makeKey(stageNumber, cacheKey)] = entry;
    }
    std::map<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
    int lookups = 0;
};

std::shared_ptr<KSImageBuffer> uniform(int space, float value, int w = 12, int h = 9)
{
    auto image = floatImage(IntRect(0, 0, w, h), 3, false, space);
    image->maxValue = 1;
    fillFloat(*image, [&](int, int, int) { return value; });
    return image;
}

// Renders the statistics pipeline over the whole source, as the statistics runner does.
std::shared_ptr<ComputeBasicStatisticsPipeline> render(const std::shared_ptr<KSImageBuffer>& source,
                                                       ActiveItemRenderCacheInterface& cache, KSResult& result)
{
    PixelOrganization org(ColorModelRGB, 3, false, kColorSpaceProPhoto);
    auto destination = std::make_shared<KSImageBuffer>(org, source->bounds, 2, false);
    auto pipeline = std::make_shared<ComputeBasicStatisticsPipeline>();
    std::shared_ptr<RenderPipeline> run = pipeline;
    RenderContext context(nullptr, 1, 2, MediaParams(), false, false, true, source->bounds, source->bounds,
                          source->bounds, source->bounds, 1, 3, source, nullptr, destination, &cache);
    result = RunSinglePipeline(context, run);
    return pipeline;
}

} // namespace

TEST(ComputeBasicStatisticsPipeline, MeasuresOnceAndThenReadsTheCache)
{
    MemoryCache cache;
    KSResult result = kKSResultFailure;
    const auto first = render(uniform(kColorSpaceProPhoto, 0.5f), cache, result);
    ASSERT_EQ(result, kKSResultSuccess);
    ASSERT_FALSE(first->statistics.empty());
    EXPECT_EQ(first->statistics.front().sampleCount, 12 * 9);
    EXPECT_TRUE(first->workingImage);
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_FALSE(cache.entries.begin()->second->image);

    const auto second = render(uniform(kColorSpaceProPhoto, 0.5f), cache, result);
    ASSERT_EQ(result, kKSResultSuccess);
    EXPECT_FALSE(second->workingImage); // no ToProPhoto task ran
    EXPECT_FALSE(second->stages.front()->stageInfo.contains(QStringLiteral("CacheHit")));
    ASSERT_EQ(second->statistics.size(), first->statistics.size());
    EXPECT_EQ(second->statistics.front().values, first->statistics.front().values);
    EXPECT_EQ(second->statistics.front().histogram, first->statistics.front().histogram);
}

TEST(ComputeBasicStatisticsPipeline, APayloadThatIsNoListIsMeasuredAgain)
{
    CapturedLog log;
    MemoryCache cache;
    auto stale = std::make_shared<ActiveImageCacheEntry>();
    stale->state = QVariant(QStringLiteral("not statistics"));
    cache.entries[cache.makeKey(-1, QStringLiteral("BasicStatistics"))] = stale;

    KSResult result = kKSResultFailure;
    const auto pipeline = render(uniform(kColorSpaceProPhoto, 0.5f), cache, result);
    ASSERT_EQ(result, kKSResultSuccess);
    EXPECT_EQ(cache.lookups, 1);
    EXPECT_TRUE(pipeline->workingImage);
    ASSERT_FALSE(pipeline->statistics.empty());
    EXPECT_EQ(pipeline->statistics.front().sampleCount, 12 * 9);
    EXPECT_EQ(log.count("not a statistics list"), 1);
    std::vector<GlobalStatistics> stored;
    EXPECT_TRUE(globalStatisticsFromVariant(cache.entries.begin()->second->state, stored));
}

// Statistics feed only the basic and detail panels: with both off the render goes on
// without measuring.
TEST(ComputeBasicStatisticsPipeline, BothPanelsOffMeasuresNothing)
{
    ComputeBasicStatisticsPipeline pipeline;
    pipeline.BuildStages(MediaParams(), 0);
    pipeline.statistics.assign(1, GlobalStatistics());
    pipeline.statistics.front().values[0] = 0.125f;
    Render r(2);
    r.params.parameters.setValue(paramKey("BScn"), false);
    r.params.parameters.setValue(paramKey("CFde"), false);
    r.params.input = r.params.sourceView = uniform(kColorSpaceProPhoto, 0.5f);
    MemoryCache cache;
    EXPECT_EQ(pipeline.stages.front()->Process(r.params, std::make_shared<DummyProgressUpdateSink>(), cache),
              kKSResultSuccess);
    EXPECT_FALSE(pipeline.workingImage);
    ASSERT_EQ(pipeline.statistics.size(), 1u);
    EXPECT_FLOAT_EQ(pipeline.statistics.front().values[0], 0.125f);
    EXPECT_EQ(cache.lookups, 0);
}

TEST(ComputeBasicStatisticsPipeline, OnlyProPhotoItselfSkipsTheConversion)
{
    const auto builtIn
        = [](int space) { return ColorManager::iccDataFor(PixelOrganization(ColorModelRGB, 3, false, space)); };
    struct Case
    {
        const char* what;
        int space;
        IccBytes icc;
        bool proPhoto;
    };
    const Case cases[] = {
        {"ProPhoto", kColorSpaceProPhoto, nullptr, true},
        {"linear ProPhoto", kColorSpaceLinearProPhoto, nullptr, false},
        {"sRGB", kColorSpaceSRGB, nullptr, false},
        {"own ProPhoto profile", kColorSpaceICCProfile, builtIn(kColorSpaceProPhoto), true},
        {"own linear ProPhoto profile", kColorSpaceICCProfile, builtIn(kColorSpaceLinearProPhoto), false},
        {"own profile without bytes", kColorSpaceICCProfile, nullptr, false},
    };
    for (const Case& c : cases) {
        PixelOrganization org(ColorModelRGB, 3, false, c.space);
        org.iccProfile = c.icc;
        EXPECT_EQ(isProPhotoEncoded(org), c.proPhoto) << c.what;
    }

    // The working image: ProPhoto copied as it is, linear ProPhoto encoded with gamma 1.8.
    for (const Case& c : {cases[0], cases[1]}) {
        ActiveItemRenderCacheInterface none;
        KSResult result = kKSResultFailure;
        const auto pipeline = render(uniform(c.space, 0.25f), none, result);
        ASSERT_EQ(result, kKSResultSuccess) << c.what;
        ASSERT_TRUE(pipeline->workingImage);
        EXPECT_EQ(pipeline->workingImage->organization.colorSpace, kColorSpaceProPhoto);
        const float expected = c.proPhoto ? 0.25f : std::pow(0.25f, 1.0f / 1.8f);
        EXPECT_NEAR(floatPixel(*pipeline->workingImage, 3, 4)[1], expected, 2e-3f) << c.what;
    }
}

// Camera data is white-balanced from its own develop record, without a ProPhoto working image.
TEST(ComputeBasicStatisticsPipeline, CameraDataIsMeasuredWithoutConversion)
{
    auto raw = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearCamera),
                                               IntRect(0, 0, 6, 4), 2, false);
    raw->maxValue = 65535;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                shortPixel(*raw, x, y)[c] = 16384;
    raw->organization.extraData = recordBytes(proPhotoCameraRecord());

    ActiveItemRenderCacheInterface none;
    KSResult result = kKSResultFailure;
    const auto pipeline = render(raw, none, result);
    ASSERT_EQ(result, kKSResultSuccess);
    EXPECT_FALSE(pipeline->workingImage);
    ASSERT_FALSE(pipeline->statistics.empty());
    EXPECT_EQ(pipeline->statistics.front().sampleCount, 24);
    EXPECT_NEAR(pipeline->statistics.front().values[1], 0.25f, 0.01f);
}
