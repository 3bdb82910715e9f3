#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kslib/KSFramebufferMath.h"
#include "kslib/KSImageUtils.h"
#include "kslib/KSPixelUtils.h"

namespace {

PixelOrganization gray()
{
    return PixelOrganization(ColorModelGray, 1, false);
}
PixelOrganization rgba()
{
    return PixelOrganization(ColorModelRGB, 3, true);
}

template <typename T> class MaskTyped : public ::testing::Test
{};
typedef ::testing::Types<unsigned char, unsigned short, float> SampleTypes;
TYPED_TEST_SUITE(MaskTyped, SampleTypes);

} // namespace

TYPED_TEST(MaskTyped, BlendTowardSourceOnlyInsideTheMask)
{
    typedef TypeParam T;
    const double M = double(KSPixelUtils::FullScale<T>::value);
    Image<T> src(gray(), IntRect(0, 0, 4, 1));
    Image<T> dst(gray(), IntRect(0, 0, 4, 1));
    SingleChannelImage<T> mask(IntRect(1, 0, 3, 1));
    src.Fill(T(0), src.bounds);
    dst.Fill(T(M), dst.bounds);
    *mask.SamplePtr(1, 0) = T(M / 2);
    *mask.SamplePtr(2, 0) = T(0);
    KSImageUtils::Mask(IntRect(0, 0, 4, 1), src, mask, dst);
    EXPECT_EQ(dst.Data()[0], T(M)); // outside the mask: untouched
    EXPECT_EQ(dst.Data()[1], T(M / 2)); // half mask: half way
    EXPECT_EQ(dst.Data()[2], T(0)); // zero mask: the source
    EXPECT_EQ(dst.Data()[3], T(M));
}

TEST(KSImageUtilsMask, EightBitBlendAndSafeFormWithProgress)
{
    const struct
    {
        int s, d, m, want;
    } cases[] = {{100, 200, 255, 200}, {100, 200, 0, 100}, {100, 200, 128, 150}, {200, 100, 128, 150}};
    for (const auto& c : cases)
        EXPECT_EQ(KSFramebufferMath::MaskBlend((unsigned char)c.s, (unsigned char)c.d, (unsigned char)c.m), c.want);
    EXPECT_EQ(KSFramebufferMath::MaskBlend((unsigned short)0, (unsigned short)32768, (unsigned short)16384), 16384);

    Image<unsigned char> src(gray(), IntRect(0, 0, 3, 2));
    Image<unsigned char> dst(gray(), IntRect(0, 0, 3, 2));
    SingleChannelImage<unsigned char> mask(IntRect(0, 0, 1, 2));
    src.Fill(100, src.bounds);
    dst.Fill(200, dst.bounds);
    mask.Fill(255, mask.bounds);
    struct Sink : ProgressUpdateSink
    {
        std::vector<double> v;
        void SetProgress(double f) override { v.push_back(f); }
    } sink;
    KSImageUtils::MaskSafe(src.bounds, src, mask, dst, &sink, 0.0, 1.0);
    EXPECT_EQ(*dst.PixelPtr(0, 1), 200); // full mask keeps the destination
    EXPECT_EQ(*dst.PixelPtr(2, 1), 100); // outsideValue 0 takes the source
    EXPECT_EQ(sink.v, (std::vector<double>{0.5, 1.0}));

    // The buffer entry point refuses mixed sample sizes.
    SingleChannelImage<unsigned short> wideMask(IntRect(0, 0, 3, 2));
    wideMask.Fill(0, wideMask.bounds);
    dst.Fill(200, dst.bounds);
    KSImageUtils::Mask(src.bounds, src, static_cast<const KSImageBuffer&>(wideMask), dst);
    EXPECT_EQ(*dst.PixelPtr(1, 1), 200);
}

TEST(KSImageUtilsMask, EightBitCompositingTableEqualsItsFormula)
{
    for (int at = 0; at < 256; ++at)
        for (int ab = 0; ab < 256; ++ab) {
            const auto& p = KSFramebufferMath::Composite8((unsigned char)at, (unsigned char)ab);
            const int w = ab * (255 - at) / 255;
            ASSERT_EQ(p.weight, w) << at << "," << ab;
            ASSERT_EQ(p.opacity, at + w) << at << "," << ab;
        }

    Pixel<unsigned char> top(rgba()), bottom(rgba()), out(rgba());
    const struct
    {
        int t, at, b, ab, before, colour, alpha;
    } cases[] = {
        {200, 128, 100, 255, 0, (200 * 128 + 100 * 127) / 255, 255},
        {200, 0, 100, 0, 33, 33, 0}, // nothing visible: colour kept
        {200, 255, 100, 90, 0, 200, 255},
        {200, 0, 100, 90, 0, 100, 90},
    };
    for (const auto& c : cases) {
        top[0] = top[1] = top[2] = (unsigned char)c.t;
        top[3] = (unsigned char)c.at;
        bottom[0] = bottom[1] = bottom[2] = (unsigned char)c.b;
        bottom[3] = (unsigned char)c.ab;
        out[0] = out[1] = out[2] = (unsigned char)c.before;
        out.CompositeFramebuffer(top, bottom);
        EXPECT_EQ(out[1], c.colour) << c.at << "," << c.ab;
        EXPECT_EQ(out[3], c.alpha) << c.at << "," << c.ab;
    }
}

TEST(KSImageUtilsMask, SixteenBitCompositingOverImages)
{
    Image<unsigned short> top(rgba(), IntRect(0, 0, 2, 1));
    Image<unsigned short> bottom(rgba(), IntRect(0, 0, 2, 1));
    Image<unsigned short> bottomRGB(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 1));
    Image<unsigned short> out(rgba(), IntRect(0, 0, 2, 1));
    top.Fill(32768, top.bounds);
    top.PixelPtr(0, 0)[0] = 1000;
    bottom.Fill(5, bottom.bounds);
    bottomRGB.Fill(5, bottomRGB.bounds);
    out.Fill(7, out.bounds);
    KSImageUtils::CompositeFramebuffer(out.bounds, top, bottom, out);
    EXPECT_EQ(out.PixelPtr(0, 0)[0], 1000);
    EXPECT_EQ(out.PixelPtr(0, 0)[3], 32768);
    out.Fill(7, out.bounds);
    KSImageUtils::CompositeFramebuffer(out.bounds, top, bottomRGB, out);
    EXPECT_EQ(out.PixelPtr(0, 0)[0], 1000);
    EXPECT_EQ(out.PixelPtr(0, 0)[3], 7); // bottom without opacity: out's opacity not written
}

TEST(KSImageUtilsMask, AverageColour)
{
    Image<unsigned char> img(rgba(), IntRect(0, 0, 2, 1));
    const unsigned char px[] = {200, 0, 0, 255, 0, 0, 200, 0};
    std::copy(px, px + 8, img.Data());
    Pixel<unsigned char> out(rgba());
    KSImageUtils::GetAverageColor(img, img.bounds, out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{200, 0, 0, 128}));
    KSImageUtils::GetAverageColor(img, IntRect(1, 0, 2, 1), out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{0, 0, 0, 0}));

    // Tiled average over a rectangle far larger than 32-bit sums allow.
    Image<unsigned char> white(rgba(), IntRect(0, 0, 2, 2));
    white.Fill(255, white.bounds);
    KSImageUtils::GetAverageColorTile(white, white.bounds, IntRect(-300, -300, 300, 300), out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{255, 255, 255, 255}));
    // An empty tile leaves zeros instead of dividing by zero.
    KSImageUtils::GetAverageColorTile(white, IntRect(1, 1, 1, 1), IntRect(0, 0, 4, 4), out);
    EXPECT_EQ(out[0], 0);
    // The tile repeats: (3, 0) reads (1, 0) of the tile.
    white.PixelPtr(1, 0)[0] = 0;
    Pixel<unsigned char> rgbOut(PixelOrganization(ColorModelRGB, 3, false));
    Image<unsigned char> rgb(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 1));
    rgb.Fill(100, rgb.bounds);
    rgb.Data()[3] = 0;
    KSImageUtils::GetAverageColorTile(rgb, rgb.bounds, IntRect(3, 0, 4, 1), rgbOut);
    EXPECT_EQ(rgbOut[0], 0);
}

TEST(KSImageUtilsMask, GrayOpaqueNonzeroAndBrighten)
{
    Image<unsigned char> img(rgba(), IntRect(0, 0, 8, 10));
    img.Fill(0, img.bounds);
    unsigned char* p = img.PixelPtr(5, 7);
    p[0] = 10, p[1] = 20, p[2] = 31, p[3] = 9;
    auto g = KSImageUtils::QuickRGBToGray(img);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->PixelPtr(5, 7)[0], 20);
    EXPECT_EQ(g->PixelPtr(5, 7)[1], 9);
    EXPECT_EQ(g->organization.colorModel, ColorModelGray);
    EXPECT_FALSE(KSImageUtils::QuickRGBToGray(Image<unsigned char>(gray(), IntRect(0, 0, 2, 2))));

    EXPECT_EQ(KSImageUtils::OpaqueArea(img), IntRect(5, 7, 6, 8));
    p[3] = 0;
    EXPECT_EQ(KSImageUtils::OpaqueArea(img), IntRect());

    SingleChannelImage<float> m(IntRect(0, 0, 3, 3));
    m.Fill(-1.f, m.bounds);
    *m.SamplePtr(1, 1) = 0.f;
    EXPECT_EQ(KSImageUtils::NonzeroArea(m), IntRect());
    *m.SamplePtr(2, 0) = 0.1f;
    *m.SamplePtr(0, 2) = 0.1f;
    EXPECT_EQ(KSImageUtils::NonzeroArea(m), IntRect(0, 0, 3, 3));

    Image<unsigned char> b(PixelOrganization(ColorModelRGB, 3, true), IntRect(0, 0, 1, 1));
    const struct
    {
        int in;
        double f;
        int out;
    } cases[] = {{200, 2, 255}, {100, 2, 200}, {255, 0.5, 127}};
    for (const auto& c : cases) {
        b.Fill((unsigned char)c.in, b.bounds);
        KSImageUtils::Brighten(b, c.f);
        EXPECT_EQ(b.Data()[0], c.out);
        EXPECT_EQ(b.Data()[3], c.in); // opacity untouched
    }
}

TEST(KSImageUtilsMask, OpacityScaling)
{
    Image<unsigned short> src(rgba(), IntRect(0, 0, 2, 1));
    Image<unsigned short> dst(rgba(), IntRect(0, 0, 2, 1));
    SingleChannelImage<unsigned short> mask(IntRect(0, 0, 1, 1));
    src.Fill(32768, src.bounds);
    dst.Fill(100, dst.bounds);
    *mask.Data() = 16384;
    KSImageUtils::MaskOpacitySafe(dst.bounds, src, mask, dst);
    EXPECT_EQ(dst.PixelPtr(0, 0)[3], 16384);
    EXPECT_EQ(dst.PixelPtr(1, 0)[3], 0); // outsideValue
    EXPECT_EQ(dst.PixelPtr(0, 0)[0], 100);
    src.PixelPtr(0, 0)[3] = 16384;
    KSImageUtils::MaskWithAutoselect(dst.bounds, src, dst);
    EXPECT_EQ(dst.PixelPtr(0, 0)[3], 8192);
}
