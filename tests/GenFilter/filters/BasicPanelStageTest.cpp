#include "GenFilter/filters/BasicPanelStage.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/ToneGainKernels.h"
#include "StageTestSupport.h"
#include "platform/dng/Dng1dFunction.h"
#include "platform/dng/DngCurves.h"

using namespace stagetest;

namespace {

// A render of the stage over a w x h linear ProPhoto float image whose full image is side
// pixels on its longer side.
struct StageRun
{
    Render render;
    ActiveItemRenderCacheInterface cache;
    std::shared_ptr<KSImageBuffer> source;

    StageRun(int w, int h, int tiles, int fullSide = 0, bool alpha = false)
        : render(tiles), source(floatImage(IntRect(0, 0, w, h), 3, alpha, kColorSpaceLinearProPhoto))
    {
        render.params.input = source;
        render.params.sourceView = source;
        render.params.outputRegion = source->bounds;
        render.params.outputBounds = IntRect(0, 0, fullSide > 0 ? fullSide : w, fullSide > 0 ? fullSide : h);
    }
    void set(const char (&key)[5], const QVariant& v) { render.params.parameters.setValue(paramKey(key), v); }
    KSResult run(BasicPanelStage& stage)
    {
        return stage.Process(render.params, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
    const KSImageBuffer& output() const { return *render.params.output; }
};

float encoded(float v)
{
    return float(platform::dng::DngGammaEncode18::instance().evaluate(double(v)));
}

// A smooth image with edges, so that clarity has local contrast to work on.
float pattern(int x, int y, int c)
{
    return 0.15f + 0.1f * float(c) + 0.25f * float(((x / 7) + (y / 5)) % 2) + 0.002f * float(x + y);
}

} // namespace

TEST(BasicPanelStage, KeyListOrder)
{
    const BasicPanelStage stage(nullptr, 2);
    EXPECT_EQ(stage.name, QStringLiteral("BasicPanel"));
    EXPECT_EQ(stage.layer, 2);
    const int expected[]
        = {paramKey("FiMO"), paramKey("BScn"), paramKey("CFex"), paramKey("CFbc"), paramKey("CFbw"), paramKey("CFbb"),
           paramKey("Cdhz"), paramKey("CFvb"), paramKey("BAsa"), paramKey("CFcl"), paramKey("CFcs"), paramKey("CFch"),
           paramKey("CCeh"), paramKey("CCf1"), paramKey("CCf2"), paramKey("CCf3"), paramKey("CCf4"), paramKey("CCf5"),
           paramKey("CCf6"), paramKey("CFte"), paramKey("CFti"), paramKey("DPve"), paramKey("DPhb"), paramKey("DPsb")};
    const int start = stage.parameterKeys.indexOf(paramKey("FiMO"));
    ASSERT_GE(start, 0);
    ASSERT_GE(stage.parameterKeys.size(), start + int(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(stage.parameterKeys.at(start + int(i)), expected[i]) << i;
}

TEST(BasicPanelStage, ClarityRadius)
{
    struct Case
    {
        int clarity;
        bool raw;
        int side;
        double scale;
        float radius;
    };
    // (CCf1 + |a| (CCf2 - CCf1) / 100) / (7000 / D x max(1, scale)), limited to 2..100.
    const Case cases[] = {
        {100, false, 7000, 1.0, 50.0f},   {100, false, 7000, 2.0, 25.0f},   {-100, false, 7000, 1.0, 50.0f},
        {100, false, 14000, 1.0, 100.0f}, {100, false, 28000, 1.0, 100.0f}, {0, false, 7000, 1.0, 2.0f},
        {0, true, 7000, 1.0, 2.5f},       {60, false, 3500, 1.0, 15.0f},    {100, false, 7000, 0.5, 50.0f},
    };
    for (const Case& c : cases) {
        MediaParams p;
        p.setValue(paramKey("CFcl"), c.clarity);
        EXPECT_NEAR(BasicPanelStage::clarityRadius(p, c.raw, IntRect(0, 0, c.side, c.side / 2), c.scale), c.radius,
                    1e-4f)
            << c.clarity << " " << c.side << " " << c.scale;
    }
}

TEST(BasicPanelStage, ClarityNeedAndCostReadTheStagesLayer)
{
    StageRun run(8, 8, 1, 7000);
    BasicPanelStage stage(nullptr, 1);
    run.render.params.parameters.setCurrentLayerCreating(1);
    run.set("CFcl", 40);
    run.render.params.parameters.setCurrentLayer(0);
    EXPECT_TRUE(stage.isClarityNeeded(run.render.params));
    EXPECT_EQ(stage.RelativeCost(run.render.params), 11.0);
    IntRect space;
    // The margin takes the raw offset: amount (100 - 5) x 0.4 + 5 = 43, radius 43 x 50 / 100.
    EXPECT_EQ(stage.InputRectForOutputRect(IntRect(0, 0, 4, 4), IntRect(), run.render.params, space),
              IntRect(0, 0, 4, 4).Expanded(21));
    BasicPanelStage other(nullptr, 0); // layer 0 has clarity 0: amount 5, radius 2.5
    EXPECT_EQ(other.InputRectForOutputRect(IntRect(0, 0, 4, 4), IntRect(), run.render.params, space),
              IntRect(0, 0, 4, 4).Expanded(2));
    EXPECT_EQ(run.render.params.parameters.currentLayer(), 0); // reading left the set alone

    BasicPanelStage base(nullptr, 0);
    EXPECT_FALSE(base.isClarityNeeded(run.render.params));
    EXPECT_EQ(base.RelativeCost(run.render.params), 1.0);

    // A raw render has clarity at slider 0 (the raw offset), unless the panel is off.
    auto raw = floatImage(IntRect(0, 0, 8, 8), 3, false, kColorSpaceLinearCamera);
    run.render.params.sourceView = raw;
    EXPECT_TRUE(base.isClarityNeeded(run.render.params));
    run.set("BScn", false);
    EXPECT_FALSE(base.isClarityNeeded(run.render.params));
}

TEST(BasicPanelStage, OnlyLinearProPhotoIsDeveloped)
{
    CapturedLog log;
    StageRun run(4, 4, 2);
    run.source->organization.colorSpace = kColorSpaceSRGB;
    run.render.params.output = floatImage(IntRect(0, 0, 4, 4), 3, false, kColorSpaceSRGB);
    BasicPanelStage stage(nullptr, 0);
    EXPECT_EQ(run.run(stage), kKSResultSuccess);
    EXPECT_FALSE(run.render.params.output);
    EXPECT_EQ(log.count("BasicPanel: the working image is not linear ProPhoto"), 1);

    // 16-bit linear ProPhoto has no pixel loop: a failure, not garbage.
    StageRun shorts(4, 4, 2);
    shorts.render.params.input = std::make_shared<KSImageBuffer>(
        PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearProPhoto), IntRect(0, 0, 4, 4), 2, false);
    EXPECT_EQ(shorts.run(stage), kKSResultFailure);
}

TEST(BasicPanelStage, DefaultsEncodeWithGammaAndCopyAlpha)
{
    StageRun run(5, 3, 4, 0, true);
    fillFloat(*run.source, [](int x, int, int c) { return c == 3 ? -0.5f + float(x) : 0.05f + 0.1f * float(c); });
    BasicPanelStage stage(nullptr, 0);
    ASSERT_EQ(run.run(stage), kKSResultSuccess);
    const KSImageBuffer& out = run.output();
    EXPECT_EQ(out.organization.colorSpace, kColorSpaceProPhoto);
    EXPECT_EQ(out.sampleBytes, 4);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(floatPixel(out, 2, 1)[c], encoded(0.05f + 0.1f * float(c)), 2e-4f) << c;
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(floatPixel(out, x, 2)[3], -0.5f + float(x)); // opacity bit for bit
}

TEST(BasicPanelStage, Haze)
{
    struct Case
    {
        int haze;
        float strength;
        float in, out;
    };
    const Case cases[] = {{100, -0.25f, 0.2f, 0.45f},
                          {100, -0.25f, 0.9f, 1.0f},
                          {-100, 0.25f, 0.2f, 0.0f},
                          {-100, 0.25f, 0.5f, 0.25f},
                          {0, 0.0f, 0.3f, 0.3f}};
    for (const Case& c : cases) {
        StageRun run(2, 2, 1);
        fillFloat(*run.source, [&](int, int, int) { return c.in; });
        run.set("Cdhz", c.haze);
        BasicPanelStage stage(nullptr, 0);
        ASSERT_EQ(run.run(stage), kKSResultSuccess);
        EXPECT_EQ(stage.develop.hazeEnabled, c.haze != 0);
        EXPECT_FLOAT_EQ(stage.develop.hazeStrength, c.strength);
        EXPECT_NEAR(floatPixel(run.output(), 1, 1)[0], encoded(c.out), 2e-4f) << c.haze << " " << c.in;
    }
}

TEST(BasicPanelStage, WhiteBalanceOfARenderedLayer)
{
    StageRun run(2, 2, 1);
    fillFloat(*run.source, [](int, int, int) { return 0.3f; });
    BasicPanelStage stage(nullptr, 1);
    run.render.params.parameters.setCurrentLayerCreating(1);
    run.set("CFte", 30.0);
    ASSERT_EQ(run.run(stage), kKSResultSuccess);
    EXPECT_TRUE(stage.develop.whiteBalanceApplied);
    EXPECT_FALSE(stage.rawDevelop);
    // The forward tone encoding runs: grey 0.3 becomes E(0.3) before the gamma.
    EXPECT_NEAR(floatPixel(run.output(), 0, 0)[1], encoded(linearToneEncoding(0.3f)), 1e-3f);

    StageRun off(2, 2, 1);
    fillFloat(*off.source, [](int, int, int) { return 0.3f; });
    off.set("CFte", 30.0);
    off.set("BScn", false);
    BasicPanelStage base(nullptr, 0);
    ASSERT_EQ(off.run(base), kKSResultSuccess);
    EXPECT_FALSE(base.develop.whiteBalanceApplied);
    EXPECT_NEAR(floatPixel(off.output(), 0, 0)[1], encoded(0.3f), 2e-4f);
}

TEST(BasicPanelStage, ClarityTilesNeverReadEachOthersOutput)
{
    // A full image of 7000 pixels with the defaults gives a 50-pixel radius: every tile of a
    // 40 x 40 render reads the whole image, so 16 tiles must give what one tile gives.
    auto render = [](int tiles) {
        auto run = std::make_unique<StageRun>(40, 40, tiles, 7000);
        fillFloat(*run->source, pattern);
        run->set("CFcl", 80);
        BasicPanelStage stage(nullptr, 0);
        EXPECT_TRUE(stage.isClarityNeeded(run->render.params));
        EXPECT_EQ(run->run(stage), kKSResultSuccess);
        return run;
    };
    const auto one = render(1);
    const auto many = render(16);
    StageRun plain(40, 40, 1, 7000);
    fillFloat(*plain.source, pattern);
    BasicPanelStage noClarity(nullptr, 0);
    ASSERT_EQ(plain.run(noClarity), kKSResultSuccess);

    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c) {
                const float a = floatPixel(one->output(), x, y)[c];
                ASSERT_EQ(std::memcmp(&a, &floatPixel(many->output(), x, y)[c], sizeof(float)), 0)
                    << x << "," << y << "," << c;
                changed += a != floatPixel(plain.output(), x, y)[c] ? 1 : 0;
            }
    EXPECT_GT(changed, 1000); // clarity did something
}

TEST(BasicPanelStage, RawDevelopmentOfTheBaseLayer)
{
    auto start = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearCamera),
                                                 IntRect(0, 0, 2, 2), 2, false);
    auto develop = [&](int layer, double neutralTemperature, bool basic) {
        auto run = std::make_unique<StageRun>(2, 2, 1);
        fillFloat(*run->source, [](int, int, int) { return 0.18f; });
        run->source->organization.extraData = recordBytes(proPhotoCameraRecord(neutralTemperature));
        run->render.params.sourceView = start;
        run->render.params.parameters.setCurrentLayerCreating(layer);
        run->set("BScn", basic);
        auto stage = std::make_unique<BasicPanelStage>(nullptr, layer);
        EXPECT_EQ(run->run(*stage), kKSResultSuccess);
        return std::make_pair(std::move(run), std::move(stage));
    };

    const auto base = develop(0, 0.0, true);
    EXPECT_TRUE(base.second->rawDevelop);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(base.second->develop.colorMatrix(i, j), i == j ? 1.0 : 0.0, 5e-3) << i << j;
    // Exposure ramp and tone identity apart from the default raw tone curve, then gamma 1.8.
    const float expected = encoded(float(platform::dng::DngDefaultToneCurve::instance().evaluate(0.18)));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(floatPixel(base.first->output(), 1, 1)[c], expected, 3e-3f) << c;

    // Another layer of the same raw image is a rendered layer.
    EXPECT_FALSE(develop(1, 0.0, true).second->rawDevelop);

    // With the panel off, the record's own white balance still applies.
    const auto off = develop(0, 60.0, false);
    EXPECT_GT(std::fabs(off.second->develop.colorMatrix(2, 2) - base.second->develop.colorMatrix(2, 2)), 0.01);
}
