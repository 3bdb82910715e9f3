#include "GenFilter/filters/PerspectiveCorrectionStage.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/PerspectiveGeometry.h"
#include "StageTestSupport.h"

using namespace stagetest;

namespace {

// A smooth, non-symmetric picture so that misplaced samples show.
std::shared_ptr<KSImageBuffer> picture(const IntRect& r, int channels, int space = kColorSpaceProPhoto)
{
    auto image = floatImage(r, 3, channels == 4, space);
    image->maxValue = 1;
    const IntRect b = r;
    fillFloat(*image, [b](int x, int y, int c) {
        const float u = float(x - b.left), v = float(y - b.top);
        return 0.5f + 0.4f * std::sin(0.11f * u + 0.07f * v * float(c + 1)) + (c == 3 ? 0.1f : 0.0f);
    });
    return image;
}

bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b)
{
    if (a.bounds != b.bounds || a.pixelBytes != b.pixelBytes)
        return false;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y) {
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(b.bounds.left, y),
                        size_t(a.bounds.Width()) * size_t(a.pixelBytes))
            != 0)
            return false;
    }
    return true;
}

struct StageRun
{
    PerspectiveCorrectionStage stage{nullptr, 0};
    Render render{1};
    ActiveItemRenderCacheInterface cache;

    void set(const char (&key)[5], const QVariant& v) { render.params.parameters.setValue(paramKey(key), v); }
    KSResult run(const std::shared_ptr<KSImageBuffer>& input, const IntRect* region = nullptr)
    {
        render.params.input = input;
        render.params.output.reset();
        render.params.stageOutputRect = region ? *region : input->bounds;
        return stage.Process(render.params, std::make_shared<DummyProgressUpdateSink>(), cache);
    }
};

} // namespace

TEST(PerspectiveCorrectionStage, WhenTheWarpIsNeeded)
{
    struct Case
    {
        const char* what;
        int key; // 0: defaults
        QVariant value;
        bool needed;
    };
    const Case cases[] = {
        {"defaults", 0, {}, false},
        {"constrain crop alone", paramKey("Tfcc"), true, false},
        {"rotation 0.005 truncates to 0", paramKey("Tfrt"), 0.005, false},
        {"rotation 0.01", paramKey("Tfrt"), 0.01, true},
        {"scale 99", paramKey("Tfsc"), 99, true},
        {"scale 100", paramKey("Tfsc"), 100, false},
        {"vertical", paramKey("Tfvp"), -1, true},
        {"horizontal", paramKey("Tfhp"), 3, true},
        {"aspect", paramKey("Tfas"), 1, true},
        {"x offset 0.01", paramKey("Tfxo"), 0.01, true},
        {"y offset 0.004", paramKey("Tfyo"), 0.004, false},
    };
    const IntRect region(0, 0, 300, 200), request(10, 10, 11, 11);
    for (const Case& c : cases) {
        StageRun r;
        if (c.key)
            r.render.params.parameters.setValue(c.key, c.value);
        EXPECT_EQ(isPerspectiveCorrectionNeeded(&r.render.params.parameters), c.needed) << c.what;
        IntRect space = region;
        EXPECT_EQ(r.stage.InputRectForOutputRect(request, region, r.render.params, space), c.needed ? region : request)
            << c.what;
    }
    StageRun off;
    off.set("Tfvp", 40);
    off.set("Tfel", false);
    EXPECT_FALSE(isPerspectiveCorrectionNeeded(&off.render.params.parameters));
    StageRun preview;
    preview.set("Tfvp", 40);
    preview.render.params.parameters.displayParams().previewForWrite().displayMode = PreviewDisplayParams::ModePVit;
    EXPECT_FALSE(isPerspectiveCorrectionNeeded(&preview.render.params.parameters));
}

TEST(PerspectiveCorrectionStage, InputsThatPassOn)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<KSImageBuffer> input;
        bool rotate;
    };
    auto grey = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceProPhoto),
                                                IntRect(0, 0, 8, 8), 4, false);
    auto sixteenBit = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                      IntRect(0, 0, 8, 8), 2, false);
    const Case cases[] = {
        {"neutral settings", picture(IntRect(0, 0, 8, 8), 3), false},
        {"linear ProPhoto", picture(IntRect(0, 0, 8, 8), 3, kColorSpaceLinearProPhoto), true},
        {"grey", grey, true},
        {"16-bit samples", sixteenBit, true},
    };
    for (const Case& c : cases) {
        StageRun r;
        if (c.rotate)
            r.set("Tfrt", 5.0);
        r.render.params.output = c.input; // a stale output must not survive
        EXPECT_EQ(r.run(c.input), kKSResultSuccess) << c.what;
        EXPECT_FALSE(r.render.params.output) << c.what;
    }
}

TEST(PerspectiveCorrectionStage, DegenerateMatrixPassesTheInputOnWithALogLine)
{
    // On a 1 x 2 image the truncated keystone outline collapses: the matrix has no inverse.
    CapturedLog log;
    StageRun r;
    r.set("Tfvp", -100);
    r.set("Tfhp", -100);
    EXPECT_EQ(r.run(picture(IntRect(0, 0, 1, 2), 3)), kKSResultSuccess);
    EXPECT_FALSE(r.render.params.output);
    EXPECT_EQ(log.count("cannot be inverted"), 1);
}

TEST(PerspectiveCorrectionStage, WarpMatchesTheLibraryWarpAndBlocksJoin)
{
    const IntRect bounds(0, 0, 97, 61);
    PerspectiveSettings s;
    s.vertical = 35;
    s.horizontal = -20;
    s.rotate = 7.5;
    s.scale = 90;
    for (int channels : {3, 4}) {
        const auto input = picture(bounds, channels);
        const cv::Matx33d h = buildPerspectiveMatrix(bounds.Width(), bounds.Height(), s);

        const auto whole = floatImage(bounds, 3, channels == 4, kColorSpaceProPhoto);
        ASSERT_TRUE(warpPerspectiveInto(*input, *whole, h, 4096));
        const auto blocks = floatImage(bounds, 3, channels == 4, kColorSpaceProPhoto);
        ASSERT_TRUE(warpPerspectiveInto(*input, *blocks, h, 7));
        EXPECT_TRUE(samePixels(*whole, *blocks)) << channels;

        const cv::Mat source(bounds.Height(), bounds.Width(), CV_32FC(channels), input->data, size_t(input->rowBytes));
        cv::Mat reference;
        cv::warpPerspective(source, reference, cv::Mat(h), source.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                            cv::Scalar::all(0));
        float worst = 0.0f;
        int border = 0;
        for (int y = 0; y < bounds.Height(); ++y) {
            const float* ours = floatPixel(*whole, 0, y);
            const float* theirs = reference.ptr<float>(y);
            for (int i = 0; i < bounds.Width() * channels; ++i) {
                worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
                border += ours[i] == 0.0f ? 1 : 0;
            }
        }
        EXPECT_LE(worst, 1e-5f) << channels;
        EXPECT_GT(border, 0) << "the keystone leaves a black border, alpha included";
    }
}

TEST(PerspectiveCorrectionStage, InputAwayFromTheOrigin)
{
    // The same picture placed at (0, 0) and at (100, 50) warps to the same pixels, shifted;
    // a stage region reaching past the input is black there.
    StageRun atOrigin, away;
    for (StageRun* r : {&atOrigin, &away}) {
        r->set("Tfvp", 25);
        r->set("Tfrt", -4.0);
    }
    ASSERT_EQ(atOrigin.run(picture(IntRect(0, 0, 64, 48), 3)), kKSResultSuccess);
    const IntRect region(100, 50, 174, 98); // 10 columns past the input's right edge
    ASSERT_EQ(away.run(picture(IntRect(100, 50, 164, 98), 3), &region), kKSResultSuccess);
    const auto& a = atOrigin.render.params.output;
    const auto& b = away.render.params.output;
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->bounds, region);
    bool same = true, black = true;
    for (int y = 0; y < 48; ++y) {
        same = same && std::memcmp(floatPixel(*a, 0, y), floatPixel(*b, 100, y + 50), 64 * 12) == 0;
        for (int x = 164; x < 174; ++x)
            black = black && floatPixel(*b, x, y + 50)[0] == 0.0f && floatPixel(*b, x, y + 50)[2] == 0.0f;
    }
    EXPECT_TRUE(same);
    EXPECT_TRUE(black);
}

TEST(PerspectiveCorrectionStage, SettingsFromFilesAreClamped)
{
    // A scale of 0 from a sidecar would make the matrix singular; it reads as the lowest 50.
    StageRun zero, fifty;
    zero.set("Tfsc", 0);
    fifty.set("Tfsc", 50);
    const auto input = picture(IntRect(0, 0, 40, 30), 3);
    ASSERT_EQ(zero.run(input), kKSResultSuccess);
    ASSERT_EQ(fifty.run(input), kKSResultSuccess);
    ASSERT_TRUE(zero.render.params.output && fifty.render.params.output);
    EXPECT_TRUE(samePixels(*zero.render.params.output, *fifty.render.params.output));
}

TEST(PerspectiveCorrectionStage, PanoramaWiderThanTheLibraryLimit)
{
    // The library's remap takes at most 32766 columns at once; a 40000 px wide strip warps in
    // blocks, and a block whose source is too wide for it is halved. A constant picture stays
    // constant wherever the footprint lies inside it.
    const IntRect bounds(0, 0, 40000, 64);
    auto input = floatImage(bounds, 3, false, kColorSpaceProPhoto);
    fillFloat(*input, [](int, int, int) { return 0.25f; });
    StageRun r;
    r.set("Tfvp", 40);
    r.set("Tfhp", -20);
    ASSERT_EQ(r.run(input), kKSResultSuccess);
    const auto& out = r.render.params.output;
    ASSERT_TRUE(out);
    const auto wide = floatImage(bounds, 3, false, kColorSpaceProPhoto);
    const cv::Matx33d h = buildPerspectiveMatrix(cv::Rect2d(0, 0, 40000, 64), &r.render.params.parameters);
    ASSERT_TRUE(warpPerspectiveInto(*input, *wide, h, 1 << 20));
    EXPECT_TRUE(samePixels(*out, *wide));
    long inside = 0, nonFinite = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 40000; ++x) {
            const float v = floatPixel(*out, x, y)[1];
            nonFinite += std::isfinite(v) ? 0 : 1;
            inside += std::fabs(v - 0.25f) < 1e-5f ? 1 : 0;
        }
    EXPECT_EQ(nonFinite, 0);
    EXPECT_GT(inside, 40000L * 64 / 2);
    EXPECT_NEAR(floatPixel(*out, 20000, 32)[1], 0.25f, 1e-5f);
}

TEST(PerspectiveCorrectionStage, EmptyRegionMakesAnEmptyOutput)
{
    StageRun r;
    r.set("Tfvp", 10);
    const IntRect empty(5, 5, 5, 9);
    EXPECT_EQ(r.run(picture(IntRect(0, 0, 16, 16), 3), &empty), kKSResultSuccess);
    ASSERT_TRUE(r.render.params.output);
    EXPECT_TRUE(r.render.params.output->bounds.IsEmpty());
}
