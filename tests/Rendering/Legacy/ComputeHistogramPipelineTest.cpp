// The histogram pipeline: bins of known images, strips, inputs of other models, cancellation,
// empty requests, images with their own profile, and the channel blur.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "Rendering/Legacy/ComputeHistogramPipeline.h"
#include "kslib/KSImage.h"

namespace {

std::shared_ptr<KSImageBuffer> image16(ColorModel model, int colours, bool alpha, int space, int width, int height)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(model, colours, alpha, space),
                                           IntRect(0, 0, width, height), 2, false);
}

void fill16(KSImageBuffer& image, const std::function<uint16_t(int, int, int)>& value)
{
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x) {
            uint16_t* p = reinterpret_cast<uint16_t*>(image.PixelAddress(x, y));
            for (int k = 0; k < image.organization.channelCount; ++k)
                p[k] = value(x, y, k);
        }
}

// The ramp: red rises by row, green full, blue 0.
std::shared_ptr<KSImageBuffer> ramp()
{
    auto image = image16(ColorModelRGB, 3, false, kColorSpaceProPhoto, 1000, 256);
    fill16(*image, [](int, int y, int k) { return uint16_t(k == 0 ? (y * 32768) / 255 : k == 1 ? 32768 : 0); });
    return image;
}

KSResult run(const std::shared_ptr<KSImageBuffer>& image, HistogramData& out, int tiles = 1,
             std::shared_ptr<ProgressAbortDelegate> progress = nullptr, IntRect rect = IntRect(0, 0, 1 << 20, 1 << 20))
{
    ActiveItemRenderCacheInterface noCache;
    return RunHistogramPipeline(image, rect, tiles, out, noCache, std::move(progress));
}

uint64_t total(const HistogramData::Bins& bins)
{
    uint64_t sum = 0;
    for (uint64_t v : bins)
        sum += v;
    return sum;
}

} // namespace

TEST(ComputeHistogramPipelineTest, RampFillsKnownBins)
{
    HistogramData out;
    ASSERT_EQ(run(ramp(), out), kKSResultSuccess);
    ASSERT_EQ(out.binCount(), 256);
    const auto red = out.histogram(1), green = out.histogram(2), blue = out.histogram(3);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(red[b], 1000u) << b;
        EXPECT_EQ(green[b], b == 255 ? 256000u : 0u) << b;
        EXPECT_EQ(blue[b], b == 0 ? 256000u : 0u) << b;
    }
    EXPECT_EQ(out.maximum(1), 1000u);
    EXPECT_EQ(out.maximum(2), 256000u);
    EXPECT_FALSE(out.fromThumbnail());
}

TEST(ComputeHistogramPipelineTest, SamplesFallInTheNearestLevel)
{
    const std::pair<uint16_t, int> cases[]
        = {{0, 0}, {32768, 255}, {64, 0}, {65, 1}, {32769, 255}, {32832, 255}, {32833, 255}, {65535, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(histogramBin16(c.first), c.second) << c.first;
}

TEST(ComputeHistogramPipelineTest, StripCountDoesNotChangeTheHistogram)
{
    // Noise, so that a strip blurred from its neighbours' results would show.
    auto image = image16(ColorModelRGB, 3, false, kColorSpaceProPhoto, 61, 47);
    uint32_t state = 12345;
    fill16(*image, [&](int, int, int) {
        state = state * 1664525u + 1013904223u;
        return uint16_t((state >> 8) % 32769u);
    });
    HistogramData one;
    ASSERT_EQ(run(image, one, 1), kKSResultSuccess);
    for (int tiles : {3, 8, 300}) {
        HistogramData many;
        ASSERT_EQ(run(image, many, tiles), kKSResultSuccess) << tiles;
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(many.histogram(c), one.histogram(c)) << tiles << " channel " << c;
    }
}

TEST(ComputeHistogramPipelineTest, OtherModelsAndAlphaCountThreeColoursPerPixel)
{
    struct Case
    {
        const char* what;
        ColorModel model;
        int colours;
        bool alpha;
        uint16_t value; // every colour sample
        bool neutral; // the three histograms are equal
    };
    const Case cases[] = {
        {"grey", ColorModelGray, 1, false, 16384, true},
        {"grey with alpha", ColorModelGray, 1, true, 32768, true},
        {"CMYK without ink", ColorModelCMYK, 4, false, 0, true},
        {"RGB with alpha", ColorModelRGB, 3, true, 32768, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = image16(c.model, c.colours, c.alpha, kColorSpaceSRGB, 9, 7);
        fill16(*image, [&](int, int, int k) { return k < c.colours ? c.value : uint16_t(32768); });
        HistogramData out;
        ASSERT_EQ(run(image, out, 3), kKSResultSuccess);
        ASSERT_EQ(out.binCount(), 256);
        for (int ch = 1; ch <= 3; ++ch)
            EXPECT_EQ(total(out.histogram(ch)), 63u);
        if (c.neutral) {
            EXPECT_EQ(out.histogram(1), out.histogram(2));
            EXPECT_EQ(out.histogram(2), out.histogram(3));
        }
        if (c.value == 32768 || c.model == ColorModelCMYK) {
            EXPECT_EQ(out.histogram(1)[255], 63u); // white stays white
        }
    }
}

TEST(ComputeHistogramPipelineTest, CancelledEmptyAndFailedRunsLeaveOrEmptyTheRecord)
{
    HistogramData kept;
    kept.setHistogram(1, HistogramData::Bins(4, 1));
    kept.setHistogram(2, HistogramData::Bins(4, 1));
    kept.setHistogram(3, HistogramData::Bins(4, 1));

    auto cancelled = std::make_shared<ProgressAbortDelegate>();
    cancelled->setAborted(true);
    HistogramData out = kept;
    EXPECT_EQ(run(ramp(), out, 1, cancelled), kKSResultAborted);
    EXPECT_EQ(out.binCount(), 4);

    // An image whose own profile is missing has no transform: a failure, not a crash.
    auto noProfile = image16(ColorModelRGB, 3, false, kColorSpaceICCProfile, 8, 8);
    fill16(*noProfile, [](int, int, int) { return uint16_t(100); });
    EXPECT_EQ(run(noProfile, out), kKSResultFailure);
    EXPECT_EQ(out.binCount(), 4);

    EXPECT_EQ(run(ramp(), out, 1, nullptr, IntRect(5, 5, 5, 9)), kKSResultSuccess);
    EXPECT_EQ(out.binCount(), 0);
    EXPECT_TRUE(out.histogram(1).isEmpty());
}

TEST(ComputeHistogramPipelineTest, ResultFollowsTheThumbnailFlagAndTheRectangle)
{
    auto image = ramp();
    image->isEmbeddedPreview = true;
    HistogramData out;
    ASSERT_EQ(run(image, out, 2, nullptr, IntRect(10, 0, 20, 1)), kKSResultSuccess);
    EXPECT_TRUE(out.fromThumbnail());
    EXPECT_EQ(out.histogram(1)[0], 10u); // ten pixels of row 0
    EXPECT_EQ(total(out.histogram(1)), 10u);
}

TEST(ComputeHistogramPipelineTest, OwnProfileConvertsToProPhotoWithoutIt)
{
    auto image = image16(ColorModelRGB, 3, true, kColorSpaceICCProfile, 6, 4);
    image->organization.iccProfile = ColorManager::serializeProfile(ColorManager::createSRGBProfile());
    ASSERT_TRUE(image->organization.iccProfile);
    fill16(*image, [](int, int, int) { return uint16_t(32768); });
    ComputeHistogramPipeline pipeline;
    ConvertToProPhotoStage stage(&pipeline);
    DummyAbortTester never;
    RenderParameters params;
    params.input = image;
    params.inputRect = image->bounds;
    params.abortTester = &never;
    ActiveItemRenderCacheInterface noCache;
    ASSERT_EQ(stage.Process(params, nullptr, noCache), kKSResultSuccess);
    ASSERT_NE(params.output, nullptr);
    const PixelOrganization& org = params.output->organization;
    EXPECT_EQ(org.colorSpace, kColorSpaceProPhoto);
    EXPECT_EQ(org.iccProfile, nullptr);
    EXPECT_EQ(org.channelCount, 3);
    EXPECT_FALSE(org.hasOpacity);
    EXPECT_EQ(params.output->sampleBytes, 2);
    EXPECT_EQ(params.output->maxValue, 32768);
    EXPECT_NEAR(reinterpret_cast<const uint16_t*>(params.output->PixelAddress(5, 3))[0], 32768, 2);
}

TEST(ComputeHistogramPipelineTest, ChannelBlurKeepsConstantsAndSkipsTinySigmas)
{
    Image<uint16_t> image(PixelOrganization(ColorModelRGB, 3, true), IntRect(0, 0, 12, 9));
    fill16(image, [](int, int, int k) { return uint16_t(1000 * (k + 1)); });
    DummyAbortTester never;
    DummyProgressUpdateSink quiet;
    blurImageChannels(image, image.bounds, 1, never, quiet, 0.5f, 0.5f, 0.0, 1.0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(image.PixelPtr(x, y)[k], 1000 * (k + 1));

    image.PixelPtr(4, 4)[0] = 30000;
    blurImageChannels(image, image.bounds, 1, never, quiet, 0.005f, 0.009f, 0.0, 1.0);
    EXPECT_EQ(image.PixelPtr(4, 4)[0], 30000);
    EXPECT_EQ(image.PixelPtr(5, 4)[0], 1000);
    blurImageChannels(image, image.bounds, 1, never, quiet, 0.5f, 0.5f, 0.0, 1.0);
    EXPECT_LT(image.PixelPtr(4, 4)[0], 30000);
    EXPECT_GT(image.PixelPtr(5, 4)[0], 1000);
}
