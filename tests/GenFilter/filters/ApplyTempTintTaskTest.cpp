#include "GenFilter/filters/ApplyTempTintTask.h"

#include <cmath>

#include <gtest/gtest.h>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "StageTestSupport.h"

using namespace stagetest;
using platform::dng::DngMatrix;
using platform::dng::DngVector;

namespace {

struct Fixture
{
    TaskStage stage;
    Render render;
    ActiveItemRenderCacheInterface cache;
    std::shared_ptr<DummyProgressUpdateSink> sink = std::make_shared<DummyProgressUpdateSink>();

    KSResult run(bool cameraNative, const DngVector& levels, const DngMatrix& m,
                 const std::shared_ptr<ColorManager::ColorTransformWrapper>& transform, bool correct = false,
                 const std::vector<int>* table = nullptr)
    {
        const std::vector<float> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
        return runApplyTempTintTasks(&stage, render.params, cameraNative, levels, m, correct, identity, table,
                                     transform, sink, cache);
    }
};

DngVector ones()
{
    return DngVector::identity(3);
}

std::shared_ptr<ColorManager::ColorTransformWrapper> proPhotoToLinear()
{
    ColorManager& cm = ColorManager::instance();
    return cm.getTransform(cm.builtInProfile(kColorSpaceProPhoto), 4, 1, false,
                           cm.builtInProfile(kColorSpaceLinearProPhoto), 4, 1, false, ColorModelRGB, true);
}

} // namespace

TEST(ApplyTempTintTask, StripsOfTheOutput)
{
    TaskStage stage;
    Render render;
    auto empty = floatImage(IntRect(0, 0, 0, 0), 3, false, kColorSpaceLinearProPhoto);
    EXPECT_TRUE(createApplyTempTintTasks(4, &render.params, *empty, &stage).empty());

    auto out = floatImage(IntRect(10, 20, 30, 23), 3, false, kColorSpaceLinearProPhoto);
    const auto tasks = createApplyTempTintTasks(16, &render.params, *out, &stage);
    ASSERT_EQ(tasks.size(), 3u);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const auto& t = static_cast<const ApplyTempTintTask&>(*tasks[i]);
        EXPECT_EQ(t.tile->bounds, IntRect(10, 20 + int(i), 30, 21 + int(i)));
        EXPECT_EQ(t.tileIndex, int(i));
        EXPECT_EQ(t.tileCount, 3);
    }
}

TEST(ApplyTempTintTask, CameraNativeRows)
{
    struct Case
    {
        const char* what;
        float in[3];
        float out[3];
    };
    // Identity matrix, white levels 1: values above a level are clipped and the result is
    // scaled to the luminance of the unclipped input (0.925 / 0.625 for the first case).
    const Case cases[] = {
        {"overshoot", {2.0f, 0.5f, 0.25f}, {1.48f, 0.74f, 0.37f}},
        {"inside", {0.9f, 0.5f, 0.25f}, {0.9f, 0.5f, 0.25f}},
        {"negative floored", {-0.5f, 0.5f, 0.25f}, {0.0f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.render.params.input = floatImage(IntRect(0, 0, 3, 2), 3, false, kColorSpaceLinearCamera);
        fillFloat(*f.render.params.input, [&](int, int, int ch) { return c.in[ch]; });
        f.render.params.output = floatImage(IntRect(0, 0, 3, 2), 3, false, kColorSpaceLinearProPhoto);
        ASSERT_EQ(f.run(true, ones(), DngMatrix::identity(3), nullptr), kKSResultSuccess) << c.what;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(floatPixel(*f.render.params.output, 2, 1)[ch], c.out[ch], 1e-5f) << c.what << ch;
    }
}

TEST(ApplyTempTintTask, CameraNativeSixteenBitAndGrey)
{
    Fixture f;
    // One channel: sample / maximum in all three, no clip (the level 0.5 would otherwise cut it).
    auto grey = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceLinearCamera),
                                                IntRect(0, 0, 2, 2), 2, false);
    grey->maxValue = 65535;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            shortPixel(*grey, x, y)[0] = 65535;
    f.render.params.input = grey;
    f.render.params.output = floatImage(IntRect(0, 0, 2, 2), 3, false, kColorSpaceLinearProPhoto);
    DngVector half(3);
    half[0] = half[1] = half[2] = 0.5;
    ASSERT_EQ(f.run(true, half, DngMatrix::identity(3), nullptr), kKSResultSuccess);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_FLOAT_EQ(floatPixel(*f.render.params.output, 1, 1)[ch], 1.0f);

    // A tile outside the input is left alone.
    Fixture g;
    g.render.params.input = grey;
    g.render.params.output = floatImage(IntRect(5, 5, 7, 7), 3, false, kColorSpaceLinearProPhoto);
    fillFloat(*g.render.params.output, [](int, int, int) { return 0.25f; });
    ASSERT_EQ(g.run(true, half, DngMatrix::identity(3), nullptr), kKSResultSuccess);
    EXPECT_EQ(floatPixel(*g.render.params.output, 6, 6)[1], 0.25f);

    // An 8-bit camera-native input has no conversion: a failure, not an image.
    Fixture h;
    h.render.params.input = std::make_shared<KSImageBuffer>(
        PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearCamera), IntRect(0, 0, 2, 2), 1, false);
    h.render.params.output = floatImage(IntRect(0, 0, 2, 2), 3, false, kColorSpaceLinearProPhoto);
    EXPECT_EQ(h.run(true, ones(), DngMatrix::identity(3), nullptr), kKSResultFailure);
}

TEST(ApplyTempTintTask, NonFiniteSamplesZeroOnlyThemselves)
{
    CapturedLog log;
    Fixture f;
    f.render.params.tileCount = 1;
    f.render.params.input = floatImage(IntRect(0, 0, 4, 4), 3, false, kColorSpaceProPhoto);
    fillFloat(*f.render.params.input, [](int, int, int) { return 0.5f; });
    floatPixel(*f.render.params.input, 1, 2)[1] = NAN;
    floatPixel(*f.render.params.input, 3, 0)[0] = INFINITY;
    f.render.params.output = floatImage(IntRect(0, 0, 4, 4), 3, false, kColorSpaceLinearProPhoto);
    ASSERT_EQ(f.run(false, ones(), DngMatrix(), proPhotoToLinear()), kKSResultSuccess);

    const KSImageBuffer& out = *f.render.params.output;
    const float grey = floatPixel(out, 0, 0)[0];
    EXPECT_NEAR(grey, std::pow(0.5f, 1.8f), 2e-3f);
    EXPECT_NEAR(floatPixel(out, 1, 2)[0], grey, 1e-6f); // the other channels of the pixel stay
    EXPECT_NEAR(floatPixel(out, 1, 2)[1], 0.0f, 1e-3f); // the broken one reads 0
    EXPECT_NEAR(floatPixel(out, 3, 0)[0], 0.0f, 1e-3f);
    EXPECT_NEAR(floatPixel(out, 2, 3)[2], grey, 1e-6f);
    EXPECT_EQ(log.count("ConvertToLinearProPhotoStageTask: nanFound[1] transform_null[0]"), 1);
}

TEST(ApplyTempTintTask, MissingTransformFailsAndLogsOnce)
{
    CapturedLog log;
    Fixture f;
    f.render.params.tileCount = 8;
    f.render.params.input = floatImage(IntRect(0, 0, 4, 16), 3, false, kColorSpaceProPhoto);
    fillFloat(*f.render.params.input, [](int, int, int) { return 0.5f; });
    f.render.params.output = floatImage(IntRect(0, 0, 4, 16), 3, false, kColorSpaceLinearProPhoto);
    EXPECT_EQ(f.run(false, ones(), DngMatrix(), nullptr), kKSResultFailure);
    EXPECT_EQ(log.count("ConvertToLinearProPhotoStageTask: nanFound[0] transform_null[1]"), 1);
}

TEST(ApplyTempTintTask, CorrectionNeedsATable)
{
    Fixture f;
    f.render.params.input = floatImage(IntRect(0, 0, 2, 2), 3, false, kColorSpaceProPhoto);
    fillFloat(*f.render.params.input, [](int, int, int c) { return 0.2f + 0.2f * float(c); });
    f.render.params.output = floatImage(IntRect(0, 0, 2, 2), 3, false, kColorSpaceLinearProPhoto);
    ASSERT_EQ(f.run(false, ones(), DngMatrix(), proPhotoToLinear(), true, nullptr), kKSResultSuccess);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(floatPixel(*f.render.params.output, 0, 0)[c], std::pow(0.2f + 0.2f * float(c), 1.8f), 2e-3f);

    // With the identity code table the correction leaves the values (clamped to 0..1).
    std::vector<int> identity(65536);
    for (int i = 0; i < 65536; ++i)
        identity[size_t(i)] = i;
    Fixture g;
    g.render.params.input = f.render.params.input;
    g.render.params.output = floatImage(IntRect(0, 0, 2, 2), 3, false, kColorSpaceLinearProPhoto);
    ASSERT_EQ(g.run(false, ones(), DngMatrix(), proPhotoToLinear(), true, &identity), kKSResultSuccess);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(floatPixel(*g.render.params.output, 1, 1)[c], floatPixel(*f.render.params.output, 1, 1)[c], 1e-4f);
}
