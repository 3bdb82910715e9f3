#include <gtest/gtest.h>

#include <cmath>

#include "GenFilter/filters/BokehRoutines.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

std::shared_ptr<SingleChannelImage<float>> plane(const IntRect& r, float v)
{
    auto p = std::make_shared<SingleChannelImage<float>>(r);
    p->Fill(v, r);
    return p;
}

class CountingAbort : public AbortTester
{
public:
    explicit CountingAbort(int allowed) : left(allowed) {}
    bool IsAborted() override { return left-- <= 0; }
    int left;
};

} // namespace

TEST(BokehHighlightBoost, ThresholdBandAndDepthScaleTheBoost)
{
    // 'BKht' 20, 'BKea' 50: t = 0.96, k = 6.
    struct Case
    {
        float grey, depth, expected;
    } cases[] = {{0.99f, 0.0f, 5.94f},
                 {0.96f, 0.0f, 0.96f * (1 + 5 * 0.5625f)},
                 {0.93f, 0.0f, 0.93f},
                 {0.99f, 1.0f, 0.99f},
                 {0.99f, 0.5f, 0.99f * 3.5f}};
    for (const Case& c : cases) {
        const IntRect r(0, 0, 2, 1);
        BokehPlanes rgb = {plane(r, c.grey), plane(r, c.grey), plane(r, c.grey)};
        SingleChannelImage<float> depth(r);
        depth.Fill(c.depth, r);
        boostBokehHighlights(rgb, rgb, depth, false, 1.0f - 0.2f * 0.2f, 0.05f, 1.0f + 20.0f * 0.25f);
        for (const auto& p : rgb)
            EXPECT_NEAR(*p->SamplePtr(1, 0), c.expected, 1e-4f) << c.grey << " at depth " << c.depth;
    }
    // One channel: its own value is the luminance (green and blue would have weighed it down).
    const IntRect r(0, 0, 1, 1);
    BokehPlanes grey = {plane(r, 0.99f)};
    SingleChannelImage<float> depth(r);
    depth.Fill(0.0f, r);
    boostBokehHighlights(grey, grey, depth, false, 0.96f, 0.05f, 6.0f);
    EXPECT_NEAR(*grey[0]->SamplePtr(0, 0), 5.94f, 1e-4f);
}

TEST(RecursiveGaussian, CoefficientAcrossTheSwitchAt2Point5)
{
    EXPECT_NEAR(recursiveGaussianQ(2.4999999), 1.59835, 1e-4);
    EXPECT_NEAR(recursiveGaussianQ(2.5), 1.504475, 1e-5);
    EXPECT_NEAR(recursiveGaussianQ(0.5), 0.11477, 1e-4);
}

TEST(RecursiveGaussian, SmallDeviationSpreadsAPointIntoANormalisedFiveByFive)
{
    const IntRect r(10, 20, 31, 41);
    SingleChannelImage<float> img(r);
    img.Fill(0.0f, r);
    *img.SamplePtr(20, 30) = 1.0f;
    DummyAbortTester abort;
    recursiveGaussianBlur(img, abort, 0.3);
    double sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const float v = *img.SamplePtr(x, y);
            const bool inside = std::abs(x - 20) <= 2 && std::abs(y - 30) <= 2;
            if (!inside)
                EXPECT_EQ(v, 0.0f);
            else
                EXPECT_GT(v, 0.0f);
            sum += v;
        }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_GT(*img.SamplePtr(20, 30), *img.SamplePtr(21, 30));
}

TEST(RecursiveGaussian, DirectPathMirrorsLeftWithRepetitionAndRightWithout)
{
    // One row 0, 0, 0, 0, 1 (the bright sample at the right edge) and its flip.
    // At the left edge the mirror repeats the edge sample; at the right it does not,
    // so the two results are not mirror images of each other.
    const IntRect r(0, 0, 5, 1);
    SingleChannelImage<float> right(r), left(r);
    right.Fill(0.0f, r);
    left.Fill(0.0f, r);
    *right.SamplePtr(4, 0) = 1.0f;
    *left.SamplePtr(0, 0) = 1.0f;
    DummyAbortTester abort;
    ASSERT_FALSE(smallGaussianBlur(right, abort, 0.4));
    ASSERT_FALSE(smallGaussianBlur(left, abort, 0.4));
    double w[5];
    double total = 0;
    for (int i = 0; i < 5; ++i)
        total += w[i] = std::exp(-double((i - 2) * (i - 2)) / (2 * 0.16));
    // Vertical weights sum to 1 over a 1-row image (rows all mirror onto row 0); per axis the
    // horizontal part is what remains. Left edge: x = -1 maps to 0, so x = 0 collects w(2) + w(1).
    EXPECT_NEAR(*left.SamplePtr(0, 0), (w[2] + w[1]) / total, 1e-6);
    // Right edge: x = 5 maps to 3, so x = 4 collects only w(2).
    EXPECT_NEAR(*right.SamplePtr(4, 0), w[2] / total, 1e-6);
    EXPECT_NEAR(*right.SamplePtr(3, 0), w[1] / total, 1e-6);
}

TEST(RecursiveGaussian, FlatImagesNarrowImagesAndTinyDeviationsAreKept)
{
    DummyAbortTester abort;
    const IntRect r(0, 0, 40, 30);
    SingleChannelImage<float> flat(r);
    flat.Fill(0.37f, r);
    recursiveGaussianBlur(flat, abort, 1.0);
    recursiveGaussianBlur(flat, abort, 7.0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_NEAR(*flat.SamplePtr(x, y), 0.37f, 1e-5f);

    for (double sigma : {2.0, 0.005, std::nan("")}) {
        const IntRect narrow(0, 0, sigma == 2.0 ? 3 : 8, 8);
        SingleChannelImage<float> img(narrow);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < narrow.right; ++x)
                *img.SamplePtr(x, y) = float(x * 8 + y);
        recursiveGaussianBlur(img, abort, sigma);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < narrow.right; ++x)
                ASSERT_EQ(*img.SamplePtr(x, y), float(x * 8 + y)) << sigma;
    }
}

TEST(RecursiveGaussian, SpreadsLikeAGaussianAndStopsOnCancel)
{
    const IntRect r(0, 0, 101, 101);
    SingleChannelImage<float> img(r);
    img.Fill(0.0f, r);
    *img.SamplePtr(50, 50) = 1.0f;
    DummyAbortTester abort;
    recursiveGaussianBlur(img, abort, 4.0);
    double sum = 0, var = 0;
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x) {
            sum += *img.SamplePtr(x, y);
            var += *img.SamplePtr(x, y) * double((x - 50) * (x - 50));
        }
    EXPECT_NEAR(sum, 1.0, 1e-3);
    // The third-order recursion spreads a little wider than its nominal deviation (4.44 at 4).
    EXPECT_GT(std::sqrt(var / sum), 4.0);
    EXPECT_LT(std::sqrt(var / sum), 4.6);

    CountingAbort cancel(3);
    EXPECT_THROW(recursiveGaussianBlur(img, cancel, 4.0), RenderAbortException);
    // An absurd deviation is refused before any buffer is sized from it.
    DummyAbortTester ok;
    EXPECT_THROW(recursiveGaussianBlur(img, ok, 1e12), std::bad_alloc);
}

TEST(SelectionEdgeSmoothing, SoftensOnlyAlongTheSelectionBoundary)
{
    const IntRect r(0, 0, 40, 8);
    auto out = plane(r, 0.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x)
            *out->SamplePtr(x, y) = x < 20 ? 0.0f : 1.0f;
    SingleChannelImage<float> sel(r);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x)
            *sel.SamplePtr(x, y) = x < 20 ? 0.0f : 1.0f;
    DummyProgressUpdateSink sink;
    DummyAbortTester abort;
    smoothSelectionEdge({out}, {out}, sel, sink, abort, 4.0f, 1.8f);
    EXPECT_GT(*out->SamplePtr(19, 4), 0.0f);
    EXPECT_LT(*out->SamplePtr(20, 4), 1.0f);
    EXPECT_NEAR(*out->SamplePtr(2, 4), 0.0f, 1e-6f);
    EXPECT_NEAR(*out->SamplePtr(37, 4), 1.0f, 1e-6f);

    // A constant selection has no edge: only the gamma round trip (negatives to 0).
    auto flat = plane(r, 0.3f);
    *flat->SamplePtr(5, 5) = -0.2f;
    sel.Fill(1.0f, r);
    smoothSelectionEdge({flat}, {flat}, sel, sink, abort, 1.0f, 2.2f);
    EXPECT_NEAR(*flat->SamplePtr(1, 1), 0.3f, 1e-6f);
    EXPECT_EQ(*flat->SamplePtr(5, 5), 0.0f);
}

TEST(FractalNoise, WeightsSumAndLimitAndPointForms)
{
    FBMField field(17, false, 0, 0, true, 2.5f, 2.5f, 0.2f, 1.0f);
    float total = 0;
    for (float w : field.weights)
        total += w;
    EXPECT_NEAR(total, 1.33f, 1e-5f);
    FBMField same(17, false, 0, 0, true, 2.5f, 2.5f, 0.2f, 1.0f);
    const int xs[4] = {0, 13, -7, 4000}, ys[4] = {0, 2, 99, -3};
    float four[4];
    field.valuesAtPixels(xs, ys, four);
    bool varies = false;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(four[i], field.valueAtPixel(xs[i], ys[i]));
        EXPECT_EQ(four[i], field.valueAt(float(xs[i]), float(ys[i])));
        EXPECT_EQ(four[i], same.valueAtPixel(xs[i], ys[i]));
    }
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const float v = field.valueAt(x * 0.37f, y * 0.61f);
            ASSERT_LE(std::fabs(v), 0.2f);
            varies |= v != field.valueAt(0, 0);
        }
    EXPECT_TRUE(varies);
    field.octaves = 0;
    EXPECT_EQ(field.valueAt(3.3f, 1.1f), 0.0f);
}

TEST(BokehTileOutput, EncodesForTheOutputSpaceAndChannelLayout)
{
    const IntRect r(4, 4, 6, 5);
    // Premultiplied planes: colour 0.5 x alpha 0.5.
    BokehPlanes planes = {plane(r, 0.25f), plane(r, 0.25f), plane(r, -0.1f), plane(r, 0.5f)};
    for (bool alphaLast : {true, false}) {
        PixelOrganization org(ColorModelRGB, 3, true, kColorSpaceProPhoto);
        org.opacityLast = alphaLast ? 1 : 0;
        KSImageBuffer out(org, r, 4, false);
        writeBokehTile(planes, true, out);
        const float* px = reinterpret_cast<const float*>(out.PixelAddress(5, 4));
        const int c0 = alphaLast ? 0 : 1;
        EXPECT_NEAR(px[c0], 0.6804f, 1e-4f);
        EXPECT_EQ(px[c0 + 2], 0.0f) << "negative light is written as 0, never NaN";
        EXPECT_NEAR(px[alphaLast ? 3 : 0], std::pow(0.5f, 1 / 1.8f), 1e-6f);
    }
    // 16-bit grey output (no alpha): written with the buffer's own maximum.
    PixelOrganization grey(ColorModelGray, 1, false, kColorSpaceProPhoto);
    KSImageBuffer wide(grey, r, 2, false);
    wide.maxValue = 32768;
    std::fill_n(reinterpret_cast<uint16_t*>(wide.PixelAddress(4, 4)), 2, uint16_t(7));
    BokehPlanes one = {plane(r, 0.5f)};
    writeBokehTile(one, false, wide);
    EXPECT_NEAR(*reinterpret_cast<const uint16_t*>(wide.PixelAddress(5, 4)), 0.6804 * 32768, 2);
    // 8-bit RGBA without an alpha plane: alpha 255.
    PixelOrganization rgba(ColorModelRGB, 3, true, kColorSpaceLinearProPhoto);
    KSImageBuffer bytes(rgba, r, 1, false);
    writeBokehTile({plane(r, 0.5f), plane(r, 0.5f), plane(r, 0.5f)}, false, bytes);
    EXPECT_EQ(bytes.PixelAddress(4, 4)[3], 255);
    EXPECT_EQ(bytes.PixelAddress(4, 4)[0], 128);
}
