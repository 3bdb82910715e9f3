#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "GenFilter/filters/GradPyrDenoise.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/RandomGenerator.h"

namespace {

using ImagePtr = std::shared_ptr<KSImageBuffer>;

ImagePtr yuvImage(const IntRect& rect)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), rect, 4, false);
}

float* pixels(const KSImageBuffer& image)
{
    return reinterpret_cast<float*>(image.data);
}

// YUV of uniform random RGB in [0, 1) over a smooth ramp, so both noise and structure show.
ImagePtr noisyImage(int w, int h, int seed, float noise = 1.0f)
{
    ImagePtr image = yuvImage(IntRect(0, 0, w, h));
    RandomGenerator random(seed);
    float* p = pixels(*image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3) {
            const float base = 0.5f * float(x) / float(w) + 0.25f;
            const float r = base + noise * (random.nextFloat() - 0.5f);
            const float g = base + noise * (random.nextFloat() - 0.5f);
            const float b = base + noise * (random.nextFloat() - 0.5f);
            p[0] = 0.299f * r + 0.587f * g + 0.114f * b;
            p[1] = -0.147f * r - 0.289f * g + 0.436f * b;
            p[2] = 0.615f * r - 0.515f * g - 0.1f * b;
        }
    return image;
}

std::vector<float> samples(const KSImageBuffer& image)
{
    const size_t n = size_t(image.bounds.Width()) * size_t(image.bounds.Height()) * 3;
    return std::vector<float>(pixels(image), pixels(image) + n);
}

std::vector<float> statisticsWith(float lumNoise, float colourNoise)
{
    std::vector<float> s(28, 0.0f);
    s[17] = lumNoise;
    s[24] = colourNoise;
    return s;
}

struct RecordingSink : ProgressUpdateSink
{
    void SetProgress(double f) override { positions.push_back(f); }
    std::vector<double> positions;
};

struct AbortAfter : AbortTester
{
    explicit AbortAfter(int n) : left(n) {}
    bool IsAborted() override { return --left < 0; }
    int left;
};

// Puts the buffer allocation ceiling back when the test ends.
struct AllocationLimitGuard
{
    explicit AllocationLimitGuard(size_t limit) : previous(KSImageBuffer::AllocationLimit())
    {
        KSImageBuffer::SetAllocationLimit(limit);
    }
    ~AllocationLimitGuard() { KSImageBuffer::SetAllocationLimit(previous); }
    size_t previous;
};

DenoiseSettings settings(float lum, float colour, int levels = 6, float detail = 50.0f, float smooth = 25.5f)
{
    DenoiseSettings s;
    s.lumStrength = lum;
    s.colorStrength = colour;
    s.levels = levels;
    s.detail = detail;
    s.smooth = smooth;
    return s;
}

} // namespace

TEST(DenoiseDriver, BothStrengthsZeroOnlyReportProgress)
{
    ImagePtr image = noisyImage(40, 30, 1);
    const std::vector<float> before = samples(*image);
    RecordingSink sink;
    doDenoise(*image, settings(0, 0), statisticsWith(0.0005f, 0.0004f), &sink, nullptr);
    EXPECT_EQ(samples(*image), before);
    EXPECT_EQ(sink.positions, (std::vector<double>{0.0, 0.6, 1.0}));
}

TEST(DenoiseDriver, ColourBranchKeepsLuminanceAndMatchesTheReference)
{
    ImagePtr fast = noisyImage(120, 90, 2);
    ImagePtr reference = fast->clone();
    const std::vector<float> before = samples(*fast);
    RecordingSink sink;
    const std::vector<float> stats = statisticsWith(0.0005f, 0.0004f);
    doDenoise(*fast, settings(0, 50), stats, &sink, nullptr);
    doDenoiseReference(*reference, settings(0, 50), stats, nullptr, nullptr);
    EXPECT_EQ(sink.positions, (std::vector<double>{0.0, 0.1, 0.6, 1.0}));
    const std::vector<float> a = samples(*fast), b = samples(*reference);
    float worstChroma = 0.0f, changed = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 3 == 0)
            ASSERT_EQ(a[i], before[i]) << "luminance changed at " << i / 3;
        else
            changed = std::max(changed, std::fabs(a[i] - before[i]));
        worstChroma = std::max(worstChroma, std::fabs(a[i] - b[i]));
    }
    EXPECT_LT(worstChroma, 0.001f);
    EXPECT_GT(changed, 0.01f);
}

TEST(DenoiseDriver, FullColourStrengthTakesTheEnlargedSmoothedChroma)
{
    const int w = 64, h = 48;
    ImagePtr image = noisyImage(w, h, 3);
    const std::vector<float> before = samples(*image);
    const std::vector<float> stats = statisticsWith(0.0f, 0.0004f); // exponent 3
    doDenoise(*image, settings(0, 100, 2, 50, 60), stats, nullptr, nullptr);

    // The same steps by hand.
    ImagePtr work = noisyImage(w, h, 3);
    ImagePtr half = yuvImage(IntRect(0, 0, w / 2, h / 2));
    reduceByTwo(*work, *half);
    const size_t hn = size_t(w / 2) * (h / 2);
    std::vector<float> perceptual(3 * hn);
    toPerceptualYuv(pixels(*half), perceptual.data(), int(hn));
    std::vector<EdgeValue> axis(hn), diagonal(hn);
    computeColorEdgeFields(perceptual.data(), axis.data(), diagonal.data(), w / 2, h / 2, 0.2f, 0.4f, 0.4f);
    const float amount = std::pow(0.6f, 3.0f) * 10.0f + 0.2f;
    smoothColorInPlace(axis.data(), diagonal.data(), pixels(*half), w / 2, amount, h / 2, 2, nullptr);
    enlargeByFactor(*half, *work, 2);
    const std::vector<float> got = samples(*image), expected = samples(*work);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], i % 3 == 0 ? before[i] : expected[i]) << i;
}

TEST(DenoiseDriver, OnePixelWideImageHasNoHalfImage)
{
    for (const IntRect& rect : {IntRect(0, 0, 1, 20), IntRect(0, 0, 20, 1)}) {
        ImagePtr image = yuvImage(rect);
        RandomGenerator random(4);
        float* p = pixels(*image);
        for (int i = 0; i < 60; ++i)
            p[i] = random.nextFloat();
        const std::vector<float> before = samples(*image);
        doDenoise(*image, settings(0, 100), statisticsWith(0, 0), nullptr, nullptr);
        EXPECT_EQ(samples(*image), before);
    }
}

TEST(DenoiseDriver, BothBranchesLeaveTheLuminanceBorderAsItCame)
{
    const int w = 40, h = 32;
    ImagePtr image = noisyImage(w, h, 5);
    const std::vector<float> before = samples(*image);
    doDenoise(*image, settings(60, 80), statisticsWith(0.002f, 0.001f), nullptr, nullptr);
    const std::vector<float> after = samples(*image);
    int interiorChanged = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = 3 * (size_t(y) * w + x);
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
                ASSERT_EQ(after[i], before[i]) << x << "," << y;
            else
                interiorChanged += after[i] != before[i];
        }
    EXPECT_GT(interiorChanged, (w - 4) * (h - 4) / 2);
}

TEST(DenoiseDriver, LuminanceBranchReducesNoiseOnAFlatImage)
{
    const int w = 96, h = 64;
    ImagePtr image = noisyImage(w, h, 6, 0.1f);
    auto roughness = [&](const std::vector<float>& s) {
        double sum = 0;
        for (int y = 4; y < h - 4; ++y)
            for (int x = 4; x < w - 5; ++x)
                sum += std::fabs(s[3 * (size_t(y) * w + x + 1)] - s[3 * (size_t(y) * w + x)]);
        return sum;
    };
    const double before = roughness(samples(*image));
    // The luminance noise measure of such an image is about 0.01.
    doDenoise(*image, settings(100, 0, 6, 20), statisticsWith(0.01f, 0), nullptr, nullptr);
    EXPECT_LT(roughness(samples(*image)), 0.5 * before);
}

TEST(DenoiseDriver, OutOfMemoryIsReportedAndLeavesTheImageAsItCame)
{
    ImagePtr image = noisyImage(64, 48, 7);
    const std::vector<float> before = samples(*image);
    {
        // Room for nothing: the half-resolution image cannot be had.
        AllocationLimitGuard guard(64);
        EXPECT_THROW(doDenoise(*image, settings(50, 50), statisticsWith(0, 0), nullptr, nullptr), std::bad_alloc);
    }
    EXPECT_EQ(samples(*image), before);
}

TEST(DenoiseDriver, CancelledRenderRestoresLuminance)
{
    ImagePtr image = noisyImage(64, 48, 8);
    const std::vector<float> before = samples(*image);
    // 18 checks pass: the start, three colour kernels, two per smoothing level (6), the
    // smoothing and the enlargement; the first check of the luminance branch aborts.
    AbortAfter abort(18);
    EXPECT_THROW(doDenoise(*image, settings(50, 50), statisticsWith(0, 0), nullptr, &abort), RenderAbortException);
    const std::vector<float> after = samples(*image);
    for (size_t i = 0; i < after.size(); i += 3)
        ASSERT_EQ(after[i], before[i]) << i / 3;
}

TEST(DenoiseDriver, RejectsImagesItCannotAddress)
{
    auto rgb16
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 8, 8), 2, false);
    EXPECT_THROW(doDenoise(*rgb16, settings(50, 50), {}, nullptr, nullptr), std::invalid_argument);
    ImagePtr wide = noisyImage(16, 8, 9);
    auto tile = KSImageBuffer::borrowedView(*wide, IntRect(4, 0, 12, 8));
    EXPECT_THROW(doDenoise(*tile, settings(50, 50), {}, nullptr, nullptr), std::invalid_argument);
}

TEST(DenoiseDriver, TiledDenoiseEqualsWholeImageInsideTheMargins)
{
    // Tiles grown by an even margin (the colour branch works on a grid of two) and denoised
    // on their own give the whole image's result wherever they are written back, except
    // near the image's own edges: there the wavelet lift of the luminance wraps around to
    // the opposite edge of whatever plane it is given (the whole image or a zero-padded
    // tile), a reach of a few pixels.
    const int w = 256, h = 192, margin = 48;
    ImagePtr whole = noisyImage(w, h, 10, 0.3f);
    ImagePtr source = whole->clone();
    const DenoiseSettings s = settings(60, 70, 6, 50, 40);
    const std::vector<float> stats = statisticsWith(0.001f, 0.0008f);
    doDenoise(*whole, s, stats, nullptr, nullptr);

    std::vector<float> tiled(size_t(w) * h * 3, 0.0f);
    const int tileW = 128, tileH = 96;
    for (int ty = 0; ty < h; ty += tileH)
        for (int tx = 0; tx < w; tx += tileW) {
            const IntRect inner(tx, ty, tx + tileW, ty + tileH);
            const IntRect grown = IntRect(tx - margin, ty - margin, tx + tileW + margin, ty + tileH + margin)
                                      .Intersection(IntRect(0, 0, w, h));
            ImagePtr tile = yuvImage(grown);
            tile->CopyFrom(grown, *source);
            doDenoise(*tile, s, stats, nullptr, nullptr);
            for (int y = inner.top; y < inner.bottom; ++y)
                std::memcpy(&tiled[3 * (size_t(y) * w + inner.left)], tile->PixelAddress(inner.left, y),
                            size_t(tileW) * 3 * sizeof(float));
        }
    const std::vector<float> expected = samples(*whole);
    const int edge = 16;
    float worst = 0.0f, worstChroma = 0.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) {
                const size_t i = 3 * (size_t(y) * w + x) + size_t(k);
                const float d = std::fabs(tiled[i] - expected[i]);
                if (k > 0)
                    worstChroma = std::max(worstChroma, d);
                if (x >= edge && y >= edge && x < w - edge && y < h - edge)
                    worst = std::max(worst, d);
            }
    EXPECT_LT(worst, 1e-5f);
    EXPECT_LT(worstChroma, 1e-5f);
}
