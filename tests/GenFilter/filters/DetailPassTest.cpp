#include "GenFilter/filters/DetailPass.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/DenoiseTask.h"
#include "GenFilter/filters/DetailPanelSharpenTask.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/TempTintDetailStage.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

MediaParams detailParams(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    MediaParams p;
    for (const auto& v : values) {
        const char code[5] = {v.first[0], v.first[1], v.first[2], v.first[3], 0};
        p.setValue(paramKey(code), v.second);
    }
    return p;
}

void showPreview(MediaParams& p, PreviewDisplayParams::DisplayMode mode, int layer = 0)
{
    p.displayParams().previewForWrite().displayMode = mode;
    p.displayParams().previewForWrite().layerToShow = layer;
}

// Aborts once the render's input is no longer the image it started with: during the
// sharpening phase, which reads the detail working image.
class AbortWhenInputSwapped : public AbortTester
{
public:
    AbortWhenInputSwapped(const RenderParameters& p) : params(p), original(p.input) {}
    bool IsAborted() override { return params.input != original; }
    const RenderParameters& params;
    std::shared_ptr<KSImageBuffer> original;
};

// The white-balanced float image of a detail pass and the stage running it.
struct DetailRun
{
    TaskStage stage;
    Render render{3};
    ActiveItemRenderCacheInterface cache;
    std::vector<float> summary = std::vector<float>(28, 0.0f);

    explicit DetailRun(const std::shared_ptr<KSImageBuffer>& image)
    {
        render.params.input = render.params.output = image;
        render.params.sourceBounds = IntRect(0, 0, 7000, 7000);
    }
    KSResult run(bool raw = false)
    {
        return runDetailPass(&stage, render.params, raw, summary, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
};

std::shared_ptr<KSImageBuffer> stepImage(int w = 32, int h = 24)
{
    auto image = floatImage(IntRect(0, 0, w, h), 3, false, kColorSpaceLinearProPhoto);
    fillFloat(*image, [](int x, int, int c) { return (x < 16 ? 0.2f : 0.6f) + 0.05f * float(c); });
    return image;
}

} // namespace

TEST(DetailPass, ColourStrengthHasAFloorForCameraData)
{
    struct Case
    {
        int slider;
        bool raw;
        float amount;
    };
    const Case cases[] = {{0, true, 50.0f}, {40, true, 70.0f}, {40, false, 40.0f}, {0, false, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(colorDenoiseAmount(detailParams({{"CFdc", c.slider}}), c.raw), c.amount) << c.slider;
}

TEST(DetailPass, DenoiseStrengthsFollowImageSizeAndRenderScale)
{
    struct Case
    {
        int side;
        double scale;
        int luminance, detail;
        float luminanceStrength, detailPreservation, smoothing;
    };
    const double sd = 23.0 / std::pow(1.2, std::log(23.0) / 0.6931472); // 10.08
    const Case cases[] = {
        {7000, 1.0, 40, 50, 40.0f, 50.0f, 25.5f}, // reference size: strengths as set
        {7000, 1.0, 150, 0, 100.0f, 5.0f, 25.5f}, // limited to the slider range
        {7000, 1.0, -5, 100, 0.0f, 95.0f, 25.5f},
        {7000, 23.0, 40, 50, float(40.0 / (0.33 * sd)), 60.0f, float(25.5 / (0.33 * sd))},
    };
    EXPECT_NEAR(sd, 10.08, 0.01);
    for (const Case& c : cases) {
        const auto block = denoiseParameters(detailParams({{"CFds", c.luminance}, {"CFdd", c.detail}}), false,
                                             IntRect(0, 0, c.side, c.side / 2), c.scale);
        EXPECT_NEAR(block.luminanceStrength, c.luminanceStrength, 1e-3f) << c.luminance << " at " << c.scale;
        EXPECT_NEAR(block.detailPreservation, c.detailPreservation, 1e-3f) << c.detail << " at " << c.scale;
        EXPECT_NEAR(block.smoothing, c.smoothing, 1e-3f);
        EXPECT_EQ(block.levels, 6);
    }
}

TEST(DetailPass, SharpeningRadiusFollowsImageSize)
{
    struct Case
    {
        int side;
        double radius;
        double blur;
        int kernel;
    };
    const Case cases[] = {
        {7000, 1.0, 5.0, 5},
        {7000, 0.5, 2.5, 3},
        {7000, 0.2, 2.5, 3}, // below the slider: 0.5
        {7000, 7.0, 25.0, 15}, // above: 5, kernel at most 15
        {700, 1.0, 5.0 / std::pow(10.0 / std::pow(1.2, std::log2(10.0)), 1.7), 2}, // small: at least 2
    };
    for (const Case& c : cases) {
        const auto p = detailSharpenerParameters(detailParams({{"CFdr", c.radius}, {"CFdg", 100}}),
                                                 IntRect(0, 0, c.side, c.side), 1.0);
        EXPECT_NEAR(p.blurRadius, c.blur, 1e-4) << c.side << " / " << c.radius;
        EXPECT_EQ(p.kernelRadius, c.kernel) << c.side << " / " << c.radius;
        EXPECT_FLOAT_EQ(p.amount, 100.0f);
    }
}

TEST(DetailPass, YuvRoundTripAndBorderReplication)
{
    auto rgb = floatImage(IntRect(2, 2, 6, 5), 4, true, kColorSpaceLinearProPhoto);
    fillFloat(*rgb, [](int x, int y, int c) { return c == 3 ? 1.0f : 0.1f * float(x) + 0.07f * float(y + c); });
    PixelOrganization yuvOrg(ColorModelRGB, 3, false, kColorSpaceLinearProPhoto);
    KSImageBuffer yuv(yuvOrg, IntRect(0, 0, 8, 7), 4, false);
    ASSERT_EQ(convertRgbToYuv(*rgb, yuv), 0);
    // Outside the source: the nearest converted pixel.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(floatPixel(yuv, 0, 0)[c], floatPixel(yuv, 2, 2)[c]);
        EXPECT_EQ(floatPixel(yuv, 7, 3)[c], floatPixel(yuv, 5, 3)[c]);
        EXPECT_EQ(floatPixel(yuv, 3, 6)[c], floatPixel(yuv, 3, 4)[c]);
    }
    auto back = floatImage(IntRect(2, 2, 6, 5), 4, true, kColorSpaceLinearProPhoto);
    fillFloat(*back, [](int, int, int) { return -1.0f; });
    convertYuvToRgb(yuv, *back, IntRect());
    for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(floatPixel(*back, x, y)[c], floatPixel(*rgb, x, y)[c], 1e-6f);
    EXPECT_EQ(floatPixel(*back, 2, 2)[3], -1.0f); // alpha untouched

    // A chroma that makes red negative gives 0, not a negative sample.
    float* p = floatPixel(yuv, 2, 2);
    p[0] = 0.1f;
    p[1] = 0.0f;
    p[2] = -0.5f;
    convertYuvToRgb(yuv, *back, IntRect());
    EXPECT_EQ(floatPixel(*back, 2, 2)[0], 0.0f);
}

// A source the conversion cannot read must not leave the allocation's contents behind.
TEST(DetailPass, YuvOfAnIntegerSourceIsZeroAndAFailure)
{
    auto shorts = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                  IntRect(0, 0, 4, 4), 2, false);
    KSImageBuffer yuv(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearProPhoto), IntRect(0, 0, 4, 4), 4,
                      false);
    fillFloat(yuv, [](int, int, int) { return std::numeric_limits<float>::quiet_NaN(); });
    EXPECT_EQ(convertRgbToYuv(*shorts, yuv), -1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(floatPixel(yuv, x, y)[c], 0.0f);
}

TEST(DetailPass, WhenDetailProcessingIsNeeded)
{
    struct Case
    {
        const char* what;
        MediaParams params;
        bool raw;
        bool needed;
    };
    MediaParams amountPreviewOff = detailParams({{"CFde", false}});
    showPreview(amountPreviewOff, PreviewDisplayParams::SharpenAmountView);
    MediaParams amountPreview;
    showPreview(amountPreview, PreviewDisplayParams::SharpenAmountView);
    MediaParams otherLayerPreview;
    showPreview(otherLayerPreview, PreviewDisplayParams::SharpenAmountView, 1);
    const Case cases[] = {
        {"detail off, even in the amount preview", amountPreviewOff, true, false},
        {"camera data, every slider at 0", MediaParams(), true, true},
        {"other data, every slider at 0", MediaParams(), false, false},
        {"sharpening", detailParams({{"CFdg", 10}}), false, true},
        {"luminance noise", detailParams({{"CFds", 1}}), false, true},
        {"amount preview of this layer", amountPreview, false, true},
        {"amount preview of another layer", otherLayerPreview, false, false},
    };
    for (const Case& c : cases) {
        Render r;
        r.params.parameters = c.params;
        EXPECT_EQ(isDetailProcessingNeeded(r.params, c.raw), c.needed) << c.what;
    }

    // The white-balance stage counts every input as camera data for its cost.
    StrovanRenderPipeline pipeline;
    TempTintDetailStage stage(&pipeline, 0, false);
    Render r;
    EXPECT_EQ(stage.RelativeCost(r.params), 101.0);
    r.params.parameters = amountPreviewOff;
    EXPECT_EQ(stage.RelativeCost(r.params), 1.0);
}

// Radii from files outside the slider's range must not size the border.
TEST(DetailPass, InputRectGrowsByTheSharpeningMargins)
{
    struct Case
    {
        double stored;
        float radius;
    };
    const Case cases[] = {{1.0, 1.0f}, {1e9, 5.0f}, {-3.0, 0.5f}, {std::nan(""), 0.5f}};
    for (const Case& c : cases) {
        Render r;
        r.params.parameters = detailParams({{"CFdr", c.stored}});
        const int grow = sharpenMargin(c.radius) + 20;
        EXPECT_EQ(detailInputRect(IntRect(100, 100, 200, 150), r.params, true),
                  IntRect(100 - grow, 100 - grow, 200 + grow, 150 + grow))
            << c.stored;
    }
}

TEST(DetailPass, SharpeningAloneKeepsFlatAreasAndLiftsEdges)
{
    auto image = stepImage();
    auto original = image->clone();
    DetailRun run(image);
    run.render.params.parameters = detailParams({{"CFdg", 150}, {"CFdr", 1.0}});
    ASSERT_EQ(run.run(), kKSResultSuccess);
    EXPECT_EQ(run.render.params.input, image);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(floatPixel(*image, 4, 10)[c], floatPixel(*original, 4, 10)[c], 1e-5f);
        EXPECT_NEAR(floatPixel(*image, 28, 10)[c], floatPixel(*original, 28, 10)[c], 1e-5f);
    }
    EXPECT_GT(floatPixel(*image, 16, 10)[1], floatPixel(*original, 16, 10)[1] + 0.01f); // overshoot
    EXPECT_LT(floatPixel(*image, 15, 10)[1], floatPixel(*original, 15, 10)[1] - 0.01f);
    EXPECT_EQ(image->organization.colorSpace, kColorSpaceLinearProPhoto);
}

TEST(DetailPass, SharpeningPreviewsLabelTheOutputProPhoto)
{
    struct Case
    {
        PreviewDisplayParams::DisplayMode mode;
        int space;
    };
    const Case cases[] = {
        {PreviewDisplayParams::SharpenRadiusView, kColorSpaceProPhoto},
        {PreviewDisplayParams::SharpenMaskingView, kColorSpaceProPhoto},
        {PreviewDisplayParams::SharpenAmountView, kColorSpaceLinearProPhoto},
    };
    for (const Case& c : cases) {
        DetailRun run(stepImage());
        run.render.params.parameters = detailParams({{"CFdg", 50}});
        showPreview(run.render.params.parameters, c.mode);
        ASSERT_EQ(run.run(), kKSResultSuccess) << c.mode;
        EXPECT_EQ(run.render.params.output->organization.colorSpace, c.space) << c.mode;
    }
}

TEST(DetailPass, FailuresAreReportedAndTheInputComesBack)
{
    {
        // Out of memory for a denoise tile: the pass fails instead of sharpening an unwritten tile.
        DetailRun run(stepImage());
        run.render.params.parameters = detailParams({{"CFds", 30}});
        const size_t limit = KSImageBuffer::AllocationLimit();
        KSImageBuffer::SetAllocationLimit(32 * 24 * 12 + 64); // the detail image fits, no tile does
        const KSResult result = run.run();
        KSImageBuffer::SetAllocationLimit(limit);
        EXPECT_EQ(result, kKSResultOutOfMemory);
    }
    {
        auto image = stepImage();
        DetailRun run(image);
        run.render.params.parameters = detailParams({{"CFdg", 50}});
        AbortWhenInputSwapped abort(run.render.params);
        run.render.params.abortTester = &abort;
        EXPECT_EQ(run.run(), kKSResultAborted);
        EXPECT_EQ(run.render.params.input, image);
    }
}
