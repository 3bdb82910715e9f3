#include <gtest/gtest.h>

#include "kslib/KSImageUtils.h"
#include "kslib/KSPixelUtils.h"

#include <algorithm>
#include <vector>

using namespace KSPixelUtils;

TEST(KSPixelConversion, EveryByteWidensAndNarrowsBackUnchanged)
{
    for (int s = 0; s < 256; ++s) {
        EXPECT_EQ(ToByte(FromByte<unsigned short>((unsigned char)s)), s);
        EXPECT_EQ(ToByte(FromByte<float>((unsigned char)s)), s);
    }
    const struct
    {
        int byte;
        int wide;
    } widen[] = {{0, 0}, {1, 129}, {128, 16448}, {254, 32640}, {255, 32768}};
    for (const auto& c : widen)
        EXPECT_EQ(FromByte<unsigned short>((unsigned char)c.byte), c.wide) << c.byte;
}

TEST(KSPixelConversion, NarrowingSixteenBitAndFloat)
{
    // 40000 and 65535 come from buffers on the 0..65535 output scale: they clamp.
    const struct
    {
        int in;
        int out;
    } shorts[] = {{0, 0}, {64, 0}, {65, 1}, {16384, 128}, {32768, 255}, {40000, 255}, {65535, 255}};
    for (const auto& c : shorts)
        EXPECT_EQ(ToByte((unsigned short)c.in), c.out) << c.in;
    const struct
    {
        float in;
        int out;
    } floats[] = {{-0.2f, 0}, {0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {1.3f, 255}};
    for (const auto& c : floats)
        EXPECT_EQ(ToByte(c.in), c.out) << c.in;
}

namespace {

PixelOrganization rgba(bool last = true)
{
    PixelOrganization o(ColorModelRGB, 3, true);
    o.opacityLast = last ? 1 : 0;
    return o;
}

} // namespace

TEST(KSImageUtilsChannels, RegionCopiesClipToBothImages)
{
    Image<unsigned char> a(rgba(), IntRect(0, 0, 4, 4));
    Image<unsigned char> b(rgba(), IntRect(2, 2, 6, 6));
    a.Fill(10, a.bounds);
    b.Fill(1, b.bounds);
    KSImageUtils::CopyRegion(a, b, IntRect(-5, -5, 50, 50));
    EXPECT_EQ(b.PixelPtr(3, 3)[3], 10);
    EXPECT_EQ(b.PixelPtr(4, 3)[0], 1);

    // Images that do not overlap leave the destination alone.
    Image<unsigned char> far(rgba(), IntRect(100, 100, 102, 102));
    far.Fill(3, far.bounds);
    KSImageUtils::CopyRegion(a, far, IntRect(-500, -500, 500, 500));
    KSImageUtils::CopyOpacityChannel(a, far);
    EXPECT_EQ(far.PixelPtr(100, 100)[0], 3);

    // 16 -> 8 over the overlap, and a copy into a destination with fewer channels
    // stops at its last sample.
    Image<unsigned short> wide(rgba(), IntRect(0, 0, 2, 1));
    const unsigned short values[] = {0, 65, 16384, 32768, 64, 32768, 40000, 1};
    std::copy(values, values + 8, wide.Data());
    Image<unsigned char> narrow(rgba(), IntRect(0, 0, 2, 1));
    KSImageUtils::CopyRegionToByte(wide, narrow);
    const int expected[] = {0, 1, 128, 255, 0, 255, 255, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(narrow.Data()[i], expected[i]) << i;

    Image<unsigned char> threeOnly(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 1));
    threeOnly.Fill(0, threeOnly.bounds);
    KSImageUtils::CopyFromByteImage(narrow, threeOnly);
    EXPECT_EQ(threeOnly.Data()[3], 0);
    EXPECT_EQ(threeOnly.Data()[5], 255);
}

TEST(KSImageUtilsChannels, OpacityAndColourFillsFollowTheOpacityPosition)
{
    Image<unsigned char> last(rgba(true), IntRect(0, 0, 2, 2));
    Image<unsigned char> first(rgba(false), IntRect(0, 0, 2, 2));
    last.Fill(9, last.bounds);
    first.Fill(9, first.bounds);
    Pixel<unsigned char> fill(rgba(true));
    fill[0] = 1;
    fill[1] = 2;
    fill[2] = 3;
    fill[3] = 4;
    KSImageUtils::FillColors(last, fill);
    KSImageUtils::FillColors(first, fill);
    const unsigned char* l = last.PixelPtr(1, 1);
    const unsigned char* f = first.PixelPtr(1, 1);
    EXPECT_EQ((std::vector<int>{l[0], l[1], l[2], l[3]}), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ((std::vector<int>{f[0], f[1], f[2], f[3]}), (std::vector<int>{9, 2, 3, 4}));

    Image<unsigned short> w(rgba(), IntRect(0, 0, 3, 1));
    w.Fill(5, w.bounds);
    KSImageUtils::FillOpacity<unsigned short>(w, 32768);
    EXPECT_EQ(w.PixelPtr(2, 0)[3], 32768);
    EXPECT_EQ(w.PixelPtr(2, 0)[2], 5);

    // No opacity channel: nothing is written past the pixel.
    std::vector<unsigned short> raw(7, 1);
    Image<unsigned short> rgb(raw.data(), IntRect(0, 0, 2, 1), 12, PixelOrganization(ColorModelRGB, 3, false));
    KSImageUtils::FillOpacity<unsigned short>(rgb, 0);
    EXPECT_EQ(raw[6], 1);

    SingleChannelImage<unsigned char> mask(IntRect(1, 0, 2, 2));
    mask.Fill(77, mask.bounds);
    KSImageUtils::CopyImage1ToOpacity(mask, last);
    EXPECT_EQ(last.PixelPtr(1, 1)[3], 77);
    EXPECT_EQ(last.PixelPtr(0, 1)[3], 9);
}

TEST(KSImageUtilsChannels, LerpAndScalarArithmetic)
{
    PixelOrganization gray(ColorModelGray, 1, false);
    Image<unsigned char> a(gray, IntRect(0, 0, 2, 1));
    Image<unsigned char> b(gray, IntRect(0, 0, 2, 1));
    Image<unsigned char> out(gray, IntRect(0, 0, 2, 1));
    a.Data()[0] = 10;
    b.Data()[0] = 20;
    a.Data()[1] = 20;
    b.Data()[1] = 10;
    const struct
    {
        double t;
        int first, second;
    } cases[] = {{0.55, 15, 15}, {0.0, 10, 20}, {1.0, 20, 10}};
    for (const auto& c : cases) {
        KSImageUtils::LerpColors(c.t, a, b, out);
        EXPECT_EQ(out.Data()[0], c.first) << c.t;
        EXPECT_EQ(out.Data()[1], c.second) << c.t;
    }

    SingleChannelImage<float> f(IntRect(0, 0, 1, 1));
    f.Data()[0] = 0.25f;
    KSImageUtils::ImageScalarAdd(f, -0.5);
    EXPECT_FLOAT_EQ(f.Data()[0], -0.25f);
    KSImageUtils::ImageScalarMultiply(f, 4.0);
    EXPECT_FLOAT_EQ(f.Data()[0], -1.0f);
}
