#include "GenFilter/filters/StatisticsPass.h"

#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "GenFilter/filters/ImageStatistics.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

// Measures a uniform float RGB image of the given size through the pass.
struct Pass
{
    TaskStage stage;
    Render render;
    ActiveItemRenderCacheInterface cache;
    std::vector<GlobalStatistics> list;

    explicit Pass(int tiles = 4) : render(tiles) {}
    KSResult run(int w, int h, float r, float g, float b, TileStatisticsKernel kernel = nullptr)
    {
        auto image = floatImage(IntRect(0, 0, w, h), 3, false, kColorSpaceLinearProPhoto);
        fillFloat(*image, [&](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; });
        render.params.output = image;
        render.params.sourceBounds = image->bounds;
        return runStatisticsPass(&stage, render.params, list, std::make_shared<DummyProgressUpdateSink>(), cache,
                                 kernel);
    }
};

std::int64_t throwsOutOfMemory(const KSImageBuffer&, BasicStatistics&, int, int)
{
    throw std::bad_alloc();
}

std::int64_t throwsFailure(const KSImageBuffer&, BasicStatistics&, int, int)
{
    throw std::runtime_error("strip kernel broke");
}

} // namespace

TEST(StatisticsPass, SampleStepFollowsTheFullResolutionSize)
{
    struct Case
    {
        int w, h, step;
    };
    const Case cases[] = {
        {100, 100, 1}, {500, 500, 5}, {900, 900, 9}, {1000, 1000, 10}, {200000, 200000, 10}, {0, 0, 1}, {9, 3000, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statisticsSampleStep(c.w, c.h), c.step) << c.w << " x " << c.h;
}

TEST(StatisticsPass, MergeWithoutMeasuredPixelsGivesTheDefaults)
{
    std::vector<GlobalStatistics> list(3);
    list[1].values[9] = 4.0f; // sums are kept even so
    list[2].values[22] = 7.0f;
    mergeGlobalStatistics(list);
    const GlobalStatistics& m = list.front();
    const float expected[22] = {0.5f,  0.5f,  0.5f, 1.0f / 6, 1.0f / 6, 1.0f / 6, 0.75f, 0.75f, 0.75f, 4.0f,  0.25f,
                                0.25f, 0.25f, 0.0f, 0.01f,    0.01f,    0.01f,    0.0f,  0.87f, 0.65f, 0.55f, 0.0f};
    for (int j = 0; j < 22; ++j)
        EXPECT_FLOAT_EQ(m.values[size_t(j)], expected[j]) << j;
    EXPECT_FLOAT_EQ(m.values[22], 7.0f);
    EXPECT_EQ(m.sampleCount, 0);

    // Readers of record 0 get the same defaults for an empty list.
    EXPECT_FLOAT_EQ(mergedStatistics({}).values[0], 0.5f);
    EXPECT_FLOAT_EQ(mergedStatistics({}).values[18], 0.87f);
}

TEST(StatisticsPass, MergeFoldsTheStripsIntoTheFirstRecord)
{
    std::vector<GlobalStatistics> list(2);
    // Strip 0: 2 pixels of red 0.2 and 0.6; strip 1: 2 pixels of red 0.4 and 0.8.
    GlobalStatistics& a = list[0];
    GlobalStatistics& b = list[1];
    a.values[0] = 0.8f;
    a.values[3] = 0.4f;
    b.values[0] = 1.2f;
    b.values[3] = 0.8f;
    a.values[6] = 0.6f; // one bright pixel
    a.values[9] = 1.0f;
    a.values[15] = 0.5f;
    b.values[15] = 1.0f;
    a.values[17] = b.values[17] = 2.0f;
    b.values[18] = 0.9f; // one skin pixel
    b.values[21] = 1.0f;
    a.values[30] = 1.0f;
    b.values[30] = 3.0f;
    a.values[33] = 5.0f; // the noise entries keep the larger of a strip and the sum before it
    b.values[33] = 2.0f;
    a.sampleCount = b.sampleCount = 2;
    a.histogram[10] = 2;
    b.histogram[10] = 1;
    b.detailHistograms[999] = 3.0f;
    a.whiteLevel = 0.3f;
    b.whiteLevel = 0.7f;

    mergeGlobalStatistics(list);
    const GlobalStatistics& m = list.front();
    EXPECT_FLOAT_EQ(m.values[0], 0.5f); // (0.2 + 0.4 + 0.6 + 0.8) / 4
    EXPECT_NEAR(m.values[3], std::sqrt(0.3 - 0.25), 1e-6);
    EXPECT_FLOAT_EQ(m.values[6], 0.6f);
    EXPECT_FLOAT_EQ(m.values[7], 0.0f);
    EXPECT_FLOAT_EQ(m.values[10], 0.25f); // no dark pixel
    EXPECT_FLOAT_EQ(m.values[15], 0.75f);
    EXPECT_FLOAT_EQ(m.values[18], 0.9f);
    EXPECT_FLOAT_EQ(m.values[21], 0.25f);
    EXPECT_FLOAT_EQ(m.values[30], 2.0f);
    EXPECT_FLOAT_EQ(m.values[33], 5.0f);
    EXPECT_EQ(m.sampleCount, 4);
    EXPECT_EQ(m.histogram[10], 3);
    EXPECT_FLOAT_EQ(m.detailHistograms[999], 3.0f);
    EXPECT_FLOAT_EQ(m.whiteLevel, 0.7f);
}

TEST(StatisticsPass, MeasuresEveryStripOfTheImage)
{
    Pass pass(4);
    ASSERT_EQ(pass.run(40, 30, 0.6f, 0.4f, 0.2f), kKSResultSuccess);
    ASSERT_EQ(pass.list.size(), 4u);
    const GlobalStatistics& m = pass.list.front();
    EXPECT_EQ(m.sampleCount, 1200);
    EXPECT_FLOAT_EQ(m.values[17], 1200.0f);
    EXPECT_NEAR(m.values[0], 0.6f, 1e-5f);
    EXPECT_NEAR(m.values[1], 0.4f, 1e-5f);
    EXPECT_NEAR(m.values[3], 0.0f, 1e-3f);
    EXPECT_NEAR(m.values[10], 0.6f, 1e-5f); // luminance 0.44: every pixel is dark
    EXPECT_FLOAT_EQ(m.values[6], 0.75f);
    EXPECT_EQ(m.histogram[size_t(int(0.6f * 32768.0f))], 1200);
    EXPECT_NEAR(m.whiteLevel, 0.2f, 1e-6f);
}

// A smaller image after a larger one: neither the earlier strips nor records without a strip
// may enter the sums or the means over records.
TEST(StatisticsPass, ASecondPassMergesLikeAFreshOne)
{
    Pass reused(8);
    ASSERT_EQ(reused.run(20, 100, 0.1f, 0.1f, 0.1f), kKSResultSuccess);
    ASSERT_EQ(reused.run(20, 3, 0.9f, 0.9f, 0.9f), kKSResultSuccess);
    Pass fresh(8);
    ASSERT_EQ(fresh.run(20, 3, 0.9f, 0.9f, 0.9f), kKSResultSuccess);

    EXPECT_EQ(reused.list.size(), 3u);
    const GlobalStatistics& m = reused.list.front();
    EXPECT_EQ(m.sampleCount, 60);
    EXPECT_FLOAT_EQ(m.values[15], 1.0f); // every pixel is bright
    for (int j = 0; j < GlobalStatistics::kValueCount; ++j)
        EXPECT_FLOAT_EQ(m.values[size_t(j)], fresh.list.front().values[size_t(j)]) << j;
    EXPECT_EQ(m.histogram, fresh.list.front().histogram);
}

TEST(StatisticsPass, AFailedStripIsReportedAndNothingIsMerged)
{
    struct Case
    {
        TileStatisticsKernel kernel;
        KSResult result;
        const char* logged;
    };
    const Case cases[] = {
        {&throwsOutOfMemory, kKSResultOutOfMemory, nullptr},
        {&throwsFailure, kKSResultFailure, "strip kernel broke"},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        Pass pass(2);
        EXPECT_EQ(pass.run(10, 10, 0.5f, 0.5f, 0.5f, c.kernel), c.result);
        ASSERT_FALSE(pass.list.empty());
        EXPECT_EQ(pass.list.front().sampleCount, 0);
        EXPECT_FLOAT_EQ(pass.list.front().values[0], 0.0f); // not the merged default 0.5
        if (c.logged) {
            EXPECT_GT(log.count(c.logged), 0);
        }
    }
}
