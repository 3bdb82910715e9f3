#include "GenFilter/filters/BasicDetailStage.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

struct DetailRun
{
    Render render;
    ActiveItemRenderCacheInterface cache;
    std::shared_ptr<KSImageBuffer> source;

    explicit DetailRun(std::shared_ptr<KSImageBuffer> image, int tiles = 3) : render(tiles), source(std::move(image))
    {
        render.params.input = source;
        render.params.sourceView = source;
        render.params.outputRegion = source->bounds;
        render.params.outputBounds = source->bounds;
    }
    void set(const char (&key)[5], const QVariant& v) { render.params.parameters.setValue(paramKey(key), v); }
    KSResult run(BasicDetailStage& stage)
    {
        return stage.Process(render.params, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
};

std::shared_ptr<KSImageBuffer> proPhoto(int w, int h, bool alpha)
{
    auto image = floatImage(IntRect(0, 0, w, h), 3, alpha, kColorSpaceProPhoto);
    fillFloat(*image,
              [](int x, int y, int c) { return c == 3 ? 2.5f - float(x) : 0.1f + 0.03f * float(x + 2 * y + c); });
    return image;
}

std::shared_ptr<KSImageBuffer> linearImage(const IntRect& r)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelPlanar, 3, false, kColorSpaceNone), r, 4, false);
}

float plane(const KSImageBuffer& image, int x, int y, int c)
{
    return *reinterpret_cast<const float*>(image.SampleAddress(x, y, c));
}

} // namespace

TEST(BasicDetailStage, ConstructionState)
{
    BasicDetailStage stage(nullptr, 0, false);
    EXPECT_EQ(stage.name, QStringLiteral("BasicDetail"));
    EXPECT_EQ(stage.brightnessMin, 0.0f);
    EXPECT_EQ(stage.brightnessMax, 1.0f);
    EXPECT_EQ(stage.brightnessMean, 0.0f);
    for (int j = 0; j < BasicDetailCurves::kLevelCount; ++j)
        EXPECT_EQ(stage.brightnessPercentiles[j], BasicDetailCurves::kLevelFractions[j]);
    Render render;
    for (int tiles : {1, 4, 64})
        EXPECT_TRUE(stage.DivideIntoTasks(tiles, &render.params).empty());
}

TEST(BasicDetailStage, ProgressWeights)
{
    struct Case
    {
        bool detail, clarity;
        double weight;
    };
    const Case cases[] = {{false, false, 1.1}, {false, true, 8.1}, {true, false, 11.1}, {true, true, 18.1}};
    for (const Case& c : cases) {
        DetailRun run(proPhoto(4, 4, false));
        run.set("BScn", true);
        run.set("CFde", c.detail);
        run.set("CFcl", c.clarity ? 30 : 0);
        BasicDetailStage stage(nullptr, 0, false);
        EXPECT_DOUBLE_EQ(stage.RelativeCost(run.render.params), c.weight) << c.detail << c.clarity;
    }
}

TEST(BasicDetailStage, SwitchedOffPassesTheInputOn)
{
    struct Case
    {
        bool basic, detail, always, runs;
    };
    const Case cases[] = {{false, false, false, false},
                          {true, false, false, true},
                          {false, true, false, true},
                          {false, false, true, true}};
    for (const Case& c : cases) {
        DetailRun run(proPhoto(6, 5, false));
        run.set("BScn", c.basic);
        run.set("CFde", c.detail);
        BasicDetailStage stage(nullptr, 0, c.always);
        EXPECT_EQ(run.run(stage), kKSResultSuccess);
        EXPECT_EQ(bool(run.render.params.output), c.runs) << c.basic << c.detail << c.always;
    }
}

TEST(BasicDetailStage, ResultLayoutAndOpacity)
{
    for (bool alpha : {false, true}) {
        DetailRun run(proPhoto(7, 5, alpha));
        BasicDetailStage stage(nullptr, 0, true);
        ASSERT_EQ(run.run(stage), kKSResultSuccess);
        const KSImageBuffer& out = *run.render.params.output;
        EXPECT_EQ(out.organization.colorSpace, kColorSpaceProPhoto);
        EXPECT_EQ(out.organization.channelCount, alpha ? 4 : 3);
        EXPECT_EQ(out.sampleBytes, 4);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const float v = floatPixel(out, x, y)[c];
                    EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0001f) << x << "," << y << "," << c;
                }
                if (alpha) {
                    EXPECT_EQ(floatPixel(out, x, y)[3], 2.5f - float(x)); // outside 0..1 too
                }
            }
        EXPECT_LT(stage.brightnessMin, stage.brightnessMax);
        EXPECT_GT(stage.brightnessMean, 0.0f);
    }
}

TEST(BasicDetailStage, LayoutsNoStepCanReadFail)
{
    struct Case
    {
        const char* what;
        int colorSpace, colors, bytes;
        bool alpha;
    };
    const Case cases[] = {
        {"8-bit ProPhoto", kColorSpaceProPhoto, 3, 1, false},
        {"16-bit ProPhoto", kColorSpaceProPhoto, 3, 2, false},
        {"float grey", kColorSpaceProPhoto, 1, 4, false},
        {"float camera data", kColorSpaceLinearCamera, 3, 4, false},
        {"two camera channels", kColorSpaceLinearCamera, 2, 2, false},
        {"16-bit camera data with opacity", kColorSpaceLinearCamera, 3, 2, true},
    };
    for (const Case& c : cases) {
        auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, c.colors, c.alpha, c.colorSpace),
                                                     IntRect(0, 0, 3, 3), c.bytes, false);
        std::memset(image->data, 0, size_t(image->rowBytes) * 3);
        DetailRun run(image);
        BasicDetailStage stage(nullptr, 0, true);
        EXPECT_EQ(run.run(stage), kKSResultFailure) << c.what;
    }
}

TEST(BasicDetailStage, SingleChannelCameraDataGetsDefaultTables)
{
    auto grey = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceLinearCamera),
                                                IntRect(0, 0, 4, 2), 2, false);
    grey->maxValue = 4000;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            shortPixel(*grey, x, y)[0] = uint16_t(1000 * x);
    DetailRun run(grey, 2);
    run.render.params.output = linearImage(grey->bounds);
    BasicDetailStage stage(nullptr, 0, true);
    ASSERT_EQ(BasicDetailStage::ConvertAbcToLinearProPhotoTask(stage, run.render.params,
                                                               std::make_shared<DummyProgressUpdateSink>(), run.cache),
              kKSResultSuccess);
    EXPECT_TRUE(stage.isCameraNative);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(plane(*run.render.params.output, x, 1, c), float(x) * 0.25f);
    EXPECT_EQ(stage.toneCurve.size(), 4097);
    EXPECT_EQ(stage.inverseToneCurve.size(), 4097);

    // The whole stage over it runs on those tables.
    DetailRun whole(grey, 2);
    BasicDetailStage fresh(nullptr, 0, true);
    EXPECT_EQ(whole.run(fresh), kKSResultSuccess);
}

TEST(BasicDetailStage, ProPhotoWhiteComesOutAsTheInverseCurveAtOne)
{
    auto white = floatImage(IntRect(0, 0, 2, 2), 3, false, kColorSpaceProPhoto);
    fillFloat(*white, [](int, int, int) { return 1.0f; });
    DetailRun run(white, 1);
    run.render.params.output = linearImage(white->bounds);
    BasicDetailStage stage(nullptr, 0, true);
    ASSERT_EQ(BasicDetailStage::ConvertAbcToLinearProPhotoTask(stage, run.render.params,
                                                               std::make_shared<DummyProgressUpdateSink>(), run.cache),
              kKSResultSuccess);
    for (int c = 0; c < 3; ++c)
        EXPECT_FLOAT_EQ(plane(*run.render.params.output, 1, 1, c), stage.inverseToneCurve.Lookup(1.0f));
}

TEST(BasicDetailStage, FlatAndBrokenImagesStayFinite)
{
    // A flat image: max = min; every pixel the same value, no NaN anywhere.
    auto flat = floatImage(IntRect(0, 0, 5, 5), 3, false, kColorSpaceProPhoto);
    fillFloat(*flat, [](int, int, int) { return 0.4f; });
    DetailRun run(flat);
    BasicDetailStage stage(nullptr, 0, true);
    ASSERT_EQ(run.run(stage), kKSResultSuccess);
    EXPECT_EQ(stage.brightnessMin, stage.brightnessMax);
    const float first = floatPixel(*run.render.params.output, 0, 0)[0];
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_EQ(floatPixel(*run.render.params.output, 4, 4)[2], first);

    // NaN and negative pixels: counted nowhere, written as 0.
    auto broken = proPhoto(6, 4, false);
    floatPixel(*broken, 2, 1)[0] = NAN;
    floatPixel(*broken, 2, 1)[1] = NAN;
    floatPixel(*broken, 2, 1)[2] = NAN;
    floatPixel(*broken, 3, 3)[1] = -0.5f;
    DetailRun run2(broken);
    BasicDetailStage stage2(nullptr, 0, true);
    ASSERT_EQ(run2.run(stage2), kKSResultSuccess);
    EXPECT_TRUE(std::isfinite(stage2.brightnessMean));
    for (float level : stage2.brightnessPercentiles)
        EXPECT_TRUE(std::isfinite(level));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(floatPixel(*run2.render.params.output, 2, 1)[c], 0.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(std::isfinite(floatPixel(*run2.render.params.output, x, y)[c]));
}

TEST(BasicDetailStage, CameraChannelsThroughTheColourSpecification)
{
    // Camera channels that are linear ProPhoto: camera white ~1 and a matrix ~identity at D50.
    auto raw = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearCamera),
                                               IntRect(0, 0, 3, 2), 2, false);
    raw->maxValue = 40000;
    raw->organization.extraData = recordBytes(proPhotoCameraRecord());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            shortPixel(*raw, x, y)[0] = 20000;
            shortPixel(*raw, x, y)[1] = 10000;
            shortPixel(*raw, x, y)[2] = 5000;
        }
    struct Case
    {
        bool basic;
        double temperature;
        bool moved;
    };
    // The temperature setting moves the white only with the basic panel on.
    const Case cases[] = {{true, 0.0, false}, {false, 60.0, false}, {true, 60.0, true}};
    for (const Case& c : cases) {
        DetailRun run(raw, 2);
        run.set("BScn", c.basic);
        run.set("CFte", c.temperature);
        run.render.params.output = linearImage(raw->bounds);
        BasicDetailStage stage(nullptr, 0, true);
        ASSERT_EQ(BasicDetailStage::ConvertAbcToLinearProPhotoTask(
                      stage, run.render.params, std::make_shared<DummyProgressUpdateSink>(), run.cache),
                  kKSResultSuccess);
        ASSERT_EQ(stage.whiteLevels.count(), 3);
        const float r = plane(*run.render.params.output, 2, 1, 0), b = plane(*run.render.params.output, 2, 1, 2);
        if (!c.moved) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(stage.whiteLevels[k], 1.0, 2e-3) << c.basic << k;
            EXPECT_NEAR(r, 0.5f, 2e-3f);
            EXPECT_NEAR(plane(*run.render.params.output, 2, 1, 1), 0.25f, 2e-3f);
            EXPECT_NEAR(b, 0.125f, 2e-3f);
        } else {
            // A higher white temperature warms the image: blue falls against red.
            EXPECT_LT(b / r, 0.125f / 0.5f * 0.9f);
        }
    }
}
