#include "GenFilter/filters/TempTintDetailStage.h"

#include <cmath>

#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/DetailStep.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

// Records the detail step and statistics calls; statistics are the basic ones.
class RecordingDetail : public DetailStepService
{
public:
    bool needed = false;
    int detailCalls = 0;
    int statisticsCalls = 0;
    std::vector<float> values;
    bool isDetailProcessingNeeded(const RenderParameters&, bool) override { return needed; }
    IntRect detailInputRegion(const RenderParameters&, const IntRect& r, bool) override { return r; }
    KSResult runDetailStep(RenderStage*, RenderParameters& params, bool, const std::vector<float>& keyValues,
                           std::shared_ptr<ProgressUpdateSink>, ActiveItemRenderCacheInterface) override
    {
        ++detailCalls;
        values = keyValues;
        params.output = params.input;
        return kKSResultSuccess;
    }
    KSResult computeBasicStatistics(RenderStage*, RenderParameters& params, std::vector<GlobalStatistics>& list,
                                    std::shared_ptr<ProgressUpdateSink>, ActiveItemRenderCacheInterface) override
    {
        ++statisticsCalls;
        if (!basicImageStatistics(*params.output, list))
            return kKSResultFailure;
        // Marks the record measured here: every detail histogram holds one entry in bin 250.
        for (int block = 0; block < 4; ++block) {
            list.front().detailHistograms[size_t(block * 1000 + 250)] = 1.0f;
            list.front().detailHistograms[size_t(block * 1000 + 999)] = 1.0f;
        }
        return kKSResultSuccess;
    }
};

struct StageRun
{
    std::shared_ptr<RecordingDetail> detail = std::make_shared<RecordingDetail>();
    Service<DetailStepService>::ScopedOverride installed{detail};
    StrovanRenderPipeline pipeline;
    TempTintDetailStage stage;
    Render render{3};
    ActiveItemRenderCacheInterface cache;

    explicit StageRun(bool statistics = false) : stage(&pipeline, 0, statistics) {}
    void set(const char (&key)[5], const QVariant& v) { render.params.parameters.setValue(paramKey(key), v); }
    KSResult run(const std::shared_ptr<KSImageBuffer>& input, const IntRect& region)
    {
        render.params.input = input;
        render.params.stageOutputRect = region;
        return stage.Process(render.params, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
};

// Float ProPhoto (gamma 1.8) of a mid grey, as the unpack stage leaves it.
std::shared_ptr<KSImageBuffer> proPhotoGrey()
{
    auto image = floatImage(IntRect(0, 0, 6, 4), 3, false, kColorSpaceProPhoto);
    image->maxValue = 1;
    const float v = std::pow(0.25f, 1.0f / 1.8f);
    fillFloat(*image, [v](int, int, int) { return v; });
    return image;
}

std::shared_ptr<KSImageBuffer> rawImage(int channels)
{
    auto image = std::make_shared<KSImageBuffer>(
        PixelOrganization(ColorModelRGB, channels, false, kColorSpaceLinearCamera), IntRect(0, 0, 6, 4), 2, false);
    image->maxValue = 65535;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < channels; ++c)
                shortPixel(*image, x, y)[c] = 16384;
    image->organization.extraData = recordBytes(proPhotoCameraRecord());
    return image;
}

} // namespace

TEST(TempTintDetailStage, SliderPositionsAlongTheMiredColumn)
{
    // Rows 0..10 are 0..100 mired, rows 11..30 are 125..600; row = 14 - 12 t / 100.
    struct Case
    {
        double temperature;
        float kelvin;
    };
    const Case cases[] = {
        {0.0, 5000.0f}, // row 14: 200 mired
        {100.0, 50000.0f}, // row 2: 20 mired
        {-100.0, 2000.0f}, // row 26: 500 mired
        {150.0, 50000.0f}, // limited to row 2
        {-150.0, 2000.0f}, // limited to row 26
        {50.0, 12500.0f}, // row 8: 80 mired
        {25.0, 8000.0f}, // row 11: 125 mired
        {-25.0, 1e6f / 275.0f}, // row 17
        {10.0, 1e6f / 170.0f}, // row 12.8: 150 x 0.2 + 175 x 0.8
        {-60.0, 1e6f / 380.0f}, // row 21.2: 375 x 0.8 + 400 x 0.2
    };
    for (const Case& c : cases) {
        // A tint keeps the zero-slider case from taking the identity shortcut.
        const auto wb = TempTintDetailStage::sliderWhiteBalance(c.temperature, 10.0);
        EXPECT_NEAR(wb.kelvin, c.kelvin, c.kelvin * 1e-4f) << c.temperature;
        EXPECT_NEAR(wb.tint, 15.0f, 1e-5f);
        EXPECT_TRUE(wb.apply);
        EXPECT_EQ(wb.matrix.size(), 9u);
        EXPECT_EQ(wb.multipliers.size(), 3u);
    }
    const auto none = TempTintDetailStage::sliderWhiteBalance(0.0, 0.0);
    EXPECT_FALSE(none.apply);
    EXPECT_EQ(none.matrix, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(none.multipliers, (std::vector<float>{1, 1, 1}));
}

TEST(TempTintDetailStage, WhatEachLayerGets)
{
    const IntRect region(1, 1, 5, 3);
    struct Case
    {
        const char* what;
        std::shared_ptr<KSImageBuffer> input;
        bool basic, detail;
        QVariant temperature;
        bool output; // false: nothing made, the input goes on
        float grey; // expected sample of the output
    };
    const Case cases[] = {
        {"both off, not raw", proPhotoGrey(), false, false, 40.0, false, 0},
        {"basic off, detail on: sliders ignored", proPhotoGrey(), false, true, 40.0, true, 0.25f},
        {"sliders at zero", proPhotoGrey(), true, true, 0.0, true, 0.25f},
        {"NaN temperature reads as 0", proPhotoGrey(), true, false, QVariant(NAN), true, 0.25f},
        {"raw with both off is still converted", rawImage(3), false, false, 40.0, true, 0.25f},
        {"single-channel raw", rawImage(1), true, true, 40.0, true, 0.25f},
    };
    for (const Case& c : cases) {
        StageRun r;
        r.set("BScn", c.basic);
        r.set("CFde", c.detail);
        r.set("CFte", c.temperature);
        ASSERT_EQ(r.run(c.input, region), kKSResultSuccess) << c.what;
        const auto& out = r.render.params.output;
        EXPECT_EQ(out != nullptr, c.output) << c.what;
        if (!out)
            continue;
        EXPECT_EQ(out->bounds, region) << c.what; // never the pipeline's statistics image
        EXPECT_EQ(out->organization.colorSpace, kColorSpaceLinearProPhoto) << c.what;
        EXPECT_EQ(out->organization.colorChannels, 3) << c.what;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(floatPixel(*out, 4, 2)[ch], c.grey, 2e-3f) << c.what << " channel " << ch;
        EXPECT_EQ(r.detail->detailCalls, 0) << c.what;
    }
}

TEST(TempTintDetailStage, TemperatureWarmsTheImage)
{
    StageRun r;
    r.set("CFte", 60.0);
    ASSERT_EQ(r.run(proPhotoGrey(), IntRect(0, 0, 6, 4)), kKSResultSuccess);
    const float* p = floatPixel(*r.render.params.output, 2, 2);
    EXPECT_GT(p[0], p[2]);
}

TEST(TempTintDetailStage, StripCountsGiveTheSameImage)
{
    std::vector<float> reference;
    for (int tiles : {1, 0, 7, 50}) {
        StageRun r;
        r.set("CFte", -30.0);
        r.set("CFti", 20.0);
        r.render.params.tileCount = tiles;
        ASSERT_EQ(r.run(proPhotoGrey(), IntRect(0, 0, 6, 4)), kKSResultSuccess) << tiles;
        const KSImageBuffer& out = *r.render.params.output;
        std::vector<float> samples;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < 3; ++c)
                    samples.push_back(floatPixel(out, x, y)[c]);
        if (reference.empty())
            reference = samples;
        EXPECT_EQ(samples, reference) << tiles;
        EXPECT_EQ(r.render.params.tileCount, tiles);
    }
}

TEST(TempTintDetailStage, StatisticsModeCoversTheWholeInput)
{
    StageRun r(true);
    ASSERT_EQ(r.run(proPhotoGrey(), IntRect(2, 1, 3, 2)), kKSResultSuccess);
    EXPECT_EQ(r.render.params.output->bounds, IntRect(0, 0, 6, 4));
    EXPECT_EQ(r.detail->statisticsCalls, 1);
    EXPECT_EQ(r.detail->detailCalls, 0);
    ASSERT_EQ(r.pipeline.statistics.size(), 1u);
    EXPECT_EQ(r.pipeline.statistics.front().sampleCount, 24);
}

// No statistics pass before the render: the values come from this stage's own result and
// the pipeline's list stays empty.
TEST(TempTintDetailStage, DetailWithoutStatisticsMeasuresItsOwnImage)
{
    CapturedLog log;
    StageRun r;
    r.detail->needed = true;
    ASSERT_EQ(r.run(proPhotoGrey(), IntRect(0, 0, 6, 4)), kKSResultSuccess);
    EXPECT_EQ(r.detail->statisticsCalls, 1);
    EXPECT_EQ(r.detail->detailCalls, 1);
    ASSERT_EQ(r.detail->values.size(), 28u);
    // The marked bin of the record measured here: lowest, highest and every percentile.
    for (float v : r.detail->values)
        EXPECT_FLOAT_EQ(v, 0.025f);
    EXPECT_TRUE(r.pipeline.statistics.empty());
    EXPECT_EQ(log.count("no image statistics"), 1);
}

TEST(TempTintDetailStage, DetailReadsThePipelineStatistics)
{
    StageRun r;
    r.detail->needed = true;
    // The luminance-gradient histogram holds one entry in bin 100 and one in bin 500.
    GlobalStatistics measured;
    measured.detailHistograms[100] = 1.0f;
    measured.detailHistograms[500] = 1.0f;
    measured.detailHistograms[999] = 2.0f;
    r.pipeline.statistics.assign(1, measured);
    ASSERT_EQ(r.run(proPhotoGrey(), IntRect(0, 0, 6, 4)), kKSResultSuccess);
    EXPECT_EQ(r.detail->statisticsCalls, 0);
    ASSERT_EQ(r.detail->values.size(), 28u);
    EXPECT_FLOAT_EQ(r.detail->values[0], 0.01f); // lowest
    EXPECT_FLOAT_EQ(r.detail->values[1], 0.01f); // 5 %
    EXPECT_FLOAT_EQ(r.detail->values[5], 0.05f); // 95 %
    EXPECT_FLOAT_EQ(r.detail->values[6], 0.05f); // highest
}

TEST(TempTintDetailStage, KeyValuesOfAnEmptyRecord)
{
    const GlobalStatistics empty;
    std::vector<float> values{1.0f};
    statisticsKeyValues(empty, values);
    ASSERT_EQ(values.size(), 28u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], i % 7 == 6 ? 1.0f : 0.0f) << i; // nothing seen: the highest is 1
}
