#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageUtils.h"

namespace {

PixelOrganization rgb(int space, bool alpha = false)
{
    return PixelOrganization(ColorModelRGB, 3, alpha, space);
}

// A one-row float image of the given samples.
Image<float> row(const PixelOrganization& org, std::initializer_list<float> samples)
{
    const int n = int(samples.size()) / org.channelCount;
    Image<float> im(org, IntRect(0, 0, n, 1));
    std::copy(samples.begin(), samples.end(), im.Data());
    return im;
}

} // namespace

TEST(FrameBuffer, ToFrameBufferWorkedValuesOnBothPaths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int sourceSpace, destinationSpace, bytes;
        float in[3];
        int out[3];
    };
    const Case cases[] = {
        {1000, 1000, 1, {0.5f, 0.25f, 1.0f}, {128, 64, 255}},
        {1000, 1000, 1, {-0.2f, 1.3f, nan}, {0, 255, 0}},
        {1000, 1000, 2, {1.0f, 0.5f, 0.0f}, {32768, 16384, 0}},
        {1003, 1000, 1, {0.5f, 0.5f, 0.5f}, {145, 145, 145}},
        {1000, 1003, 1, {0.5f, 0.5f, 0.5f}, {109, 109, 109}},
        {1000, 1003, 2, {0.5f, 0.5f, 0.5f}, {14045, 14045, 14045}},
    };
    for (const Case& c : cases) {
        for (bool vector : {false, true}) {
            Image<float> src = row(rgb(c.sourceSpace), {c.in[0], c.in[1], c.in[2]});
            KSImageBuffer dst(rgb(c.destinationSpace), IntRect(0, 0, 1, 1), c.bytes, false);
            toFrameBuffer(src, dst, vector);
            for (int k = 0; k < 3; ++k) {
                const int v = c.bytes == 1 ? dst.data[k] : reinterpret_cast<unsigned short*>(dst.data)[k];
                EXPECT_EQ(v, c.out[k]) << c.sourceSpace << "->" << c.destinationSpace << " " << c.bytes << " " << vector
                                       << " " << k;
            }
            // The source may be a render-cache entry: it is only read.
            EXPECT_EQ(src.Data()[0], c.in[0]);
            EXPECT_TRUE(std::isnan(c.in[2]) ? std::isnan(src.Data()[2]) : src.Data()[2] == c.in[2]);
        }
    }
}

TEST(FrameBuffer, LayoutsAndChannels)
{
    // 4 channels into 3: the vector path declines; the plain path ignores the source alpha.
    Image<float> rgba = row(rgb(1000, true), {0.5f, 0.25f, 1.0f, 0.1f});
    Image<unsigned char> three(rgb(1000), IntRect(0, 0, 1, 1));
    EXPECT_FALSE(toFrameBufferVectorized(rgba, three));
    toFrameBuffer(rgba, three, true);
    EXPECT_EQ(three.Data()[2], 255);
    // 3 into 4: the destination's alpha keeps its value.
    Image<float> src = row(rgb(1000), {0.5f, 0.5f, 0.5f});
    Image<unsigned char> four(rgb(1000, true), IntRect(0, 0, 1, 1));
    four.Data()[3] = 77;
    toFrameBuffer(src, four, true);
    EXPECT_EQ(four.Data()[0], 128);
    EXPECT_EQ(four.Data()[3], 77);
    // A float destination is left alone; the vector entry still takes the call.
    Image<float> fl(rgb(1000), IntRect(0, 0, 1, 1));
    fl.Data()[0] = 9.0f;
    EXPECT_TRUE(toFrameBufferVectorized(src, fl));
    toFrameBuffer(src, fl, false);
    EXPECT_EQ(fl.Data()[0], 9.0f);
}

TEST(FrameBuffer, VectorPathStaysWithinOneOfThePlainPath)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-0.1f, 1.1f);
    for (bool alpha : {false, true}) {
        for (int space : {9999, 1003}) {
            for (int bytes : {1, 2}) {
                // Wider than the stack scratch so that the heap branch runs too.
                const IntRect r(3, 2, 3 + 5100, 4);
                Image<float> src(rgb(9999, alpha), r);
                const long long n = (long long)r.Width() * r.Height() * src.organization.channelCount;
                for (long long i = 0; i < n; ++i)
                    src.Data()[i] = dist(gen);
                KSImageBuffer a(rgb(space, alpha), r, bytes, false), b(rgb(space, alpha), r, bytes, false);
                toFrameBuffer(src, a, false);
                ASSERT_TRUE(toFrameBufferVectorized(src, b));
                int worst = 0;
                for (long long i = 0; i < n; ++i) {
                    const int x = bytes == 1 ? a.data[i] : reinterpret_cast<unsigned short*>(a.data)[i];
                    const int y = bytes == 1 ? b.data[i] : reinterpret_cast<unsigned short*>(b.data)[i];
                    worst = std::max(worst, std::abs(x - y));
                }
                EXPECT_LE(worst, 1) << alpha << " " << space << " " << bytes;
            }
        }
    }
}

TEST(FrameBuffer, ExpandGrayToColor)
{
    Image<float> gray = row(PixelOrganization(ColorModelGray, 1, true), {0.3f, 0.8f});
    Image<float> color(rgb(1000, true), IntRect(0, 0, 1, 1));
    expandGrayToColor(gray, color);
    EXPECT_EQ(color.Data()[0], 0.3f);
    EXPECT_EQ(color.Data()[2], 0.3f);
    EXPECT_EQ(color.Data()[3], 0.8f);
    Image<float> plain = row(PixelOrganization(ColorModelGray, 1, false), {0.3f});
    Image<float> c3(rgb(1000), IntRect(0, 0, 1, 1));
    expandGrayToColor(plain, c3);
    EXPECT_EQ(c3.Data()[1], 0.3f);
}

TEST(FrameBuffer, FromFrameBufferAndBack)
{
    Image<unsigned char> bytes(rgb(1000), IntRect(0, 0, 1, 1));
    bytes.Data()[0] = 255;
    bytes.Data()[1] = 128;
    bytes.Data()[2] = 0;
    Image<float> f(rgb(1000), IntRect(0, 0, 1, 1));
    fromFrameBuffer(bytes, f);
    EXPECT_EQ(f.Data()[0], 1.0f);
    EXPECT_FLOAT_EQ(f.Data()[1], 0.50196081f);
    EXPECT_EQ(f.Data()[2], 0.0f);

    Image<unsigned short> words(rgb(1000), IntRect(0, 0, 1, 1));
    words.Data()[0] = 16384;
    words.Data()[1] = 32768;
    words.Data()[2] = 65535;
    fromFrameBuffer(words, f);
    EXPECT_EQ(f.Data()[0], 0.5f);
    EXPECT_EQ(f.Data()[1], 1.0f);
    EXPECT_FLOAT_EQ(f.Data()[2], 1.99996948f);

    // ProPhoto bytes into a gamma-2.2 float buffer and back.
    Image<unsigned char> pro(rgb(1003, true), IntRect(0, 0, 1, 1));
    std::fill(pro.Data(), pro.Data() + 4, (unsigned char)128);
    Image<float> work(rgb(1000, true), IntRect(0, 0, 1, 1));
    fromFrameBuffer(pro, work);
    EXPECT_NEAR(work.Data()[0], 0.5689754f, 1e-6f);
    EXPECT_FLOAT_EQ(work.Data()[3], 0.50196081f); // alpha scaled, not raised
    Image<unsigned char> back(rgb(1003, true), IntRect(0, 0, 1, 1));
    toFrameBuffer(work, back, true);
    EXPECT_EQ(back.Data()[0], 128);
    // The way back raises alpha with the colours (one run per row on the vector path).
    EXPECT_EQ(back.Data()[3], 110);
}

TEST(FrameBuffer, FromFrameBufferRaisesOnlyTheConvertedArea)
{
    Image<unsigned char> src(rgb(1003), IntRect(0, 0, 1, 1));
    std::fill(src.Data(), src.Data() + 3, (unsigned char)128);
    Image<float> dst(rgb(1000), IntRect(0, 0, 2, 1));
    std::fill(dst.Data(), dst.Data() + 6, 0.25f);
    fromFrameBuffer(src, dst);
    EXPECT_NEAR(dst.Data()[0], 0.5689754f, 1e-6f);
    EXPECT_EQ(dst.Data()[3], 0.25f); // outside the source: untouched
}

TEST(MaskedBlend, OutsideRuleAndMaskWeights)
{
    const IntRect bounds(0, 0, 4, 1);
    Image<float> layer(rgb(1000), bounds), below(rgb(1000), bounds), target(rgb(1000), bounds);
    std::fill(layer.Data(), layer.Data() + 12, 1.0f);
    std::fill(below.Data(), below.Data() + 12, 0.0f);

    blendWithMask(layer, below, nullptr, IntRect(), false, 0.7f, target);
    EXPECT_EQ(target.Data()[5], 0.0f);
    blendWithMask(layer, below, nullptr, IntRect(), true, 0.9999995f, target);
    EXPECT_EQ(target.Data()[5], 1.0f);
    blendWithMask(layer, below, nullptr, IntRect(), true, 0.5f, target);
    EXPECT_EQ(target.Data()[5], 0.5f);

    // A mask over pixels 1..3 with the mask area limited to 1..2; pixel 0 and 3 are outside.
    SingleChannelImage<unsigned short> mask(IntRect(1, 0, 4, 1));
    mask.Data()[0] = 32768;
    mask.Data()[1] = 16384;
    mask.Data()[2] = 65535;
    blendWithMask(layer, below, &mask, IntRect(0, 0, 3, 1), true, 0.6f, target);
    EXPECT_FLOAT_EQ(target.Data()[0], 0.6f); // outside: plain opacity
    EXPECT_FLOAT_EQ(target.Data()[3], 0.6f);
    EXPECT_FLOAT_EQ(target.Data()[6], 0.3f);
    EXPECT_FLOAT_EQ(target.Data()[9], 0.6f); // outside the mask area
    blendWithMask(layer, below, &mask, IntRect(0, 0, 4, 1), true, 0.6f, target);
    EXPECT_NEAR(target.Data()[9], 65535.0f / 32768.0f * 0.6f, 1e-6f); // no limit on the weight
}

TEST(MaskedBlend, LayoutsAndTheMaskDisplay)
{
    const IntRect bounds(0, 0, 1, 1);
    PixelOrganization ga(ColorModelGray, 1, true);
    Image<float> l = row(ga, {1.0f, 1.0f}), b = row(ga, {0.0f, 0.5f}), t(ga, bounds);
    blendWithMask(l, b, nullptr, IntRect(), true, 0.5f, t);
    EXPECT_EQ(t.Data()[0], 0.5f);
    EXPECT_EQ(t.Data()[1], 0.75f);

    PixelOrganization cmyk(ColorModelCMYK, 4, false);
    Image<float> cl(cmyk, bounds), cb(cmyk, bounds), ct(cmyk, bounds);
    std::fill(ct.Data(), ct.Data() + 4, 3.0f);
    blendWithMask(cl, cb, nullptr, IntRect(), true, 1.0f, ct);
    EXPECT_EQ(ct.Data()[0], 3.0f);

    // A layer that does not cover the target: nothing is read outside it, nothing written.
    Image<float> small(rgb(1000), bounds), big(rgb(1000), IntRect(0, 0, 2, 1)), out(rgb(1000), IntRect(0, 0, 2, 1));
    std::fill(out.Data(), out.Data() + 6, 4.0f);
    blendWithMask(small, big, nullptr, IntRect(), true, 1.0f, out);
    EXPECT_EQ(out.Data()[0], 4.0f);

    // The mask display: the tile filled red (alpha 1) is both layer and target.
    Image<float> image = row(rgb(1000, true), {0.5f, 0.5f, 0.5f, 0.2f});
    Image<float> tile(rgb(1000, true), bounds);
    std::fill(tile.Data(), tile.Data() + 4, 0.0f);
    Pixel<float> red(rgb(1000, true));
    red[0] = 1.0f;
    red[3] = 1.0f;
    KSImageUtils::FillColors(tile, red, bounds);
    EXPECT_EQ(tile.Data()[3], 1.0f);
    SingleChannelImage<unsigned short> full(bounds);
    full.Data()[0] = 32768;
    blendWithMask(tile, image, &full, bounds, false, 0.2f, tile);
    EXPECT_FLOAT_EQ(tile.Data()[0], 0.8f * 0.5f + 0.2f);
    EXPECT_FLOAT_EQ(tile.Data()[1], 0.8f * 0.5f);

    // A fill without alpha leaves the image's alpha alone.
    Pixel<float> grey(rgb(1000));
    grey[0] = grey[1] = grey[2] = 0.1f;
    KSImageUtils::FillColors(tile, grey, bounds);
    EXPECT_EQ(tile.Data()[0], 0.1f);
    EXPECT_FLOAT_EQ(tile.Data()[3], 0.8f * 0.2f + 0.2f);
}
