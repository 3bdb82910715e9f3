#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kslib/KSImageUtils.h"
#include "kslib/KSInterpolate.h"

namespace {

PixelOrganization rgba()
{
    return PixelOrganization(ColorModelRGB, 3, true);
}

struct Sink : ProgressUpdateSink
{
    std::vector<double> v;
    void SetProgress(double f) override { v.push_back(f); }
};

struct StopAfter : AbortTester
{
    int calls = 0;
    int limit;
    explicit StopAfter(int n) : limit(n) {}
    bool IsAborted() override { return ++calls > limit; }
};

} // namespace

TEST(KSInterpolate, SingleChannelBilinear)
{
    SingleChannelImage<unsigned char> img(IntRect(2, 3, 4, 5));
    *img.SamplePtr(2, 3) = 10;
    *img.SamplePtr(3, 3) = 20;
    *img.SamplePtr(2, 4) = 30;
    *img.SamplePtr(3, 4) = 40;
    EXPECT_EQ(KSInterpolate::Interpolate(img, Vector2<double>(2.5, 3.5)), 25);
    EXPECT_EQ(KSInterpolate::Interpolate(img, Vector2<double>(3, 4)), 40);
    img.outsideValue = 7;
    EXPECT_EQ(KSInterpolate::Interpolate(img, Vector2<double>(20, 20)), 7);
    img.outsideValue = 0;
    EXPECT_EQ(KSInterpolate::Interpolate(img, Vector2<double>(1.5, 3)), 5); // half the edge pixel
}

TEST(KSInterpolate, AlphaWeightedAndClampedInterpolation)
{
    Image<unsigned char> img(rgba(), IntRect(0, 0, 2, 1));
    const unsigned char px[] = {255, 0, 0, 255, 0, 0, 255, 0};
    std::copy(px, px + 8, img.Data());
    Pixel<unsigned char> out(rgba());
    KSInterpolate::Interpolate(img, Vector2<double>(0.5, 0), out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{255, 0, 0, 127}));

    out[0] = 9;
    KSInterpolate::Interpolate(img, Vector2<double>(1, -5), out); // transparent or outside everywhere
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[3], 0);

    KSInterpolate::Interpolate(img, Vector2<double>(0, 0), out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{255, 0, 0, 255}));

    // Clamped form: beyond the right edge the position is held at right - 0.01, and
    // in the last row the blend across the row uses the pixel to the right.
    Image<unsigned short> g(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 2, 2));
    const unsigned short gv[] = {0, 1000, 2000, 3000};
    for (int i = 0; i < 4; ++i)
        g.PixelPtr(i % 2, i / 2)[0] = gv[i];
    Pixel<unsigned short> o(g.organization);
    KSInterpolate::Interpolate(g, Vector2<double>(5, 0), o);
    EXPECT_EQ(o[0], 1000);
    KSInterpolate::InterpolatePremultiplied(g, Vector2<double>(0.5, 9), o);
    EXPECT_EQ(o[0], 2500);
}

TEST(KSImageUtilsTransform, RotatedCopyCheckerboardAndShift)
{
    SingleChannelImage<unsigned short> src(IntRect(0, 0, 3, 2));
    for (int i = 0; i < 6; ++i)
        src.Data()[i % 3 + (i / 3) * src.rowStride] = (unsigned short)(100 + i);
    KSImageUtils::RotationTransform id{1, 0, 0, 1, 1, 0, 0, 1};
    auto copy = KSImageUtils::CreateRotatedCopy(id, src.bounds, src);
    EXPECT_EQ(copy->bounds, IntRect(-3, -3, 6, 5));
    EXPECT_EQ(*copy->SamplePtr(2, 1), 105);
    EXPECT_EQ(*copy->SamplePtr(-3, -3), 0);
    EXPECT_EQ(*copy->SamplePtr(3, 1), 0);

    Image<unsigned char> img(rgba(), IntRect(-1, -1, 4, 6));
    img.Fill(0, img.bounds);
    img.PixelPtr(1, 1)[3] = 1;
    KSImageUtils::CheckerboardInTransparentAreas(img);
    const struct
    {
        int x, y, r, g, b;
    } cases[] = {{0, 0, 255, 0, 255}, {3, 0, 0, 0, 0}, {3, 5, 0, 255, 0}, {-1, -1, 0, 255, 0}, {1, 1, 0, 0, 0}};
    for (const auto& c : cases) {
        const unsigned char* p = img.PixelPtr(c.x, c.y);
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{c.r, c.g, c.b})) << c.x << "," << c.y;
    }

    Image<unsigned char> row(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 5, 1));
    const struct
    {
        int dx;
        std::vector<int> want;
    } shifts[] = {{2, {1, 2, 1, 2, 3}}, {-2, {3, 4, 5, 4, 5}}, {0, {1, 2, 3, 4, 5}}, {5, {1, 2, 3, 4, 5}}};
    for (const auto& s : shifts) {
        for (int i = 0; i < 5; ++i)
            row.Data()[i] = (unsigned char)(i + 1);
        KSImageUtils::ShiftImageData(row, Vector2<int>(s.dx, 0));
        EXPECT_EQ(std::vector<int>(row.Data(), row.Data() + 5), s.want) << s.dx;
    }
}

TEST(KSImageUtilsTransform, AnisotropicBlurFollowsEdgesAndAborts)
{
    SingleChannelImage<unsigned char> img(IntRect(0, 0, 6, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            *img.SamplePtr(x, y) = x < 3 ? 0 : 255;
    Sink sink;
    ProgressRange range(&sink, 0.0, 1.0);
    DummyAbortTester never;
    KSImageUtils::AnisotropicBlur(img, 2.0, never, range); // above 1: nothing changes
    EXPECT_EQ(*img.SamplePtr(3, 2), 255);
    KSImageUtils::AnisotropicBlur(img, 0.3, never, range);
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(*img.SamplePtr(2, y), 0) << y; // the step stays
        EXPECT_EQ(*img.SamplePtr(3, y), 255) << y;
    }
    ASSERT_EQ(sink.v.size(), 10u);
    EXPECT_DOUBLE_EQ(sink.v[4], 1.0);

    struct Abort : AbortTester
    {
        int rows = 0;
        bool IsAborted() override { return ++rows > 2; }
    } abort;
    EXPECT_THROW(KSImageUtils::AnisotropicBlur(img, 0.0, abort, range), RenderAbortException);
}

TEST(KSImageUtilsShrink, GaussianWindowsProgressAndAbort)
{
    PixelOrganization g(ColorModelGray, 1, false);
    Image<unsigned char> src(g, IntRect(0, 0, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            *src.PixelPtr(x, y) = (unsigned char)(x * 80 + y);
    Image<unsigned char> dst(g, IntRect(0, 0, 2, 4));
    Sink sink;
    EXPECT_EQ(KSImageUtils::ShrinkImageInOneDimension(src, dst, true, nullptr, &sink, 0.0, 1.0), kKSResultSuccess);
    EXPECT_EQ(sink.v, (std::vector<double>{0, 0.25, 0.5, 0.75}));
    // Around x = 0 the window is -2..1 with sigma 0.75: weights 1 and exp(-8/9).
    const double w1 = std::exp(-0.5 / (0.75 * 0.75));
    EXPECT_EQ(*dst.PixelPtr(0, 2), (unsigned char)((2 + w1 * 82) / (1 + w1) + 0.5));
    const double w2 = std::exp(-0.5 * 4 / (0.75 * 0.75)); // x = 1 around 3; x = 4 lies outside
    EXPECT_EQ(*dst.PixelPtr(1, 0), (unsigned char)((240 + w1 * 160 + w2 * 80) / (1 + w1 + w2) + 0.5));

    // A single column: each line's result is its first source pixel.
    Image<unsigned char> column(g, IntRect(0, 0, 1, 4));
    KSImageUtils::ShrinkImageInOneDimension(src, column, true, nullptr, nullptr, 0, 1);
    EXPECT_EQ(*column.PixelPtr(0, 3), 3);

    // Vertical with an abort after two lines leaves the rest untouched.
    Image<unsigned short> s16(g, IntRect(0, 0, 3, 3));
    s16.Fill(1000, s16.bounds);
    Image<unsigned short> d16(g, IntRect(0, 0, 3, 2));
    d16.Fill(7, d16.bounds);
    StopAfter stop(2);
    EXPECT_EQ(KSImageUtils::ShrinkImageInOneDimension(s16, d16, false, &stop, nullptr, 0, 1), kKSResultAborted);
    EXPECT_EQ(*d16.PixelPtr(1, 1), 1000);
    EXPECT_EQ(*d16.PixelPtr(2, 1), 7);

    // A window so narrow that every weight underflows falls back to the nearest sample.
    Image<float> fs(g, IntRect(0, 0, 3, 1));
    fs.Data()[0] = 0.1f, fs.Data()[1] = 0.2f, fs.Data()[2] = 0.3f;
    Image<float> fd(g, IntRect(0, 0, 201, 1));
    KSImageUtils::ShrinkImageInOneDimension(fs, fd, true, nullptr, nullptr, 0, 1);
    for (int x = 0; x < 201; ++x)
        ASSERT_TRUE(fd.Data()[x] == fd.Data()[x]) << x; // never NaN
    EXPECT_FLOAT_EQ(fd.Data()[200], 0.3f);
}

TEST(KSInterpolate, WritesOnlyTheOutputPixelsOwnSamples)
{
    // An RGBA source sampled into a pixel of four samples without opacity (CMYK), and
    // into a grey pixel: nothing is written past either pixel.
    Image<unsigned short> img(rgba(), IntRect(0, 0, 2, 1));
    for (int k = 0; k < 3; ++k) {
        img.PixelPtr(0, 0)[k] = 1000;
        img.PixelPtr(1, 0)[k] = 3000;
    }
    img.PixelPtr(0, 0)[3] = img.PixelPtr(1, 0)[3] = 32768;
    unsigned short cmyk[5] = {0, 0, 0, 0, 777};
    Pixel<unsigned short> out(PixelOrganization(ColorModelCMYK, 4, false), cmyk);
    KSInterpolate::Interpolate<unsigned short, unsigned short, double>(img, Vector2<double>(0.5, 0), out);
    EXPECT_EQ(cmyk[4], 777);
    EXPECT_EQ(cmyk[0], 2000);

    unsigned short grey[2] = {0, 777};
    Pixel<unsigned short> g(PixelOrganization(ColorModelGray, 1, false), grey);
    KSInterpolate::Interpolate<unsigned short, unsigned short, double>(img, Vector2<double>(0.5, 0), g);
    EXPECT_EQ(grey[0], 2000);
    EXPECT_EQ(grey[1], 777);
    Image<unsigned short> rgb(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 2, 1));
    for (int k = 0; k < 3; ++k)
        rgb.PixelPtr(0, 0)[k] = rgb.PixelPtr(1, 0)[k] = 500;
    grey[1] = 777;
    KSInterpolate::InterpolatePremultiplied<unsigned short, unsigned short, double>(rgb, Vector2<double>(0.5, 0), g);
    EXPECT_EQ(grey[0], 500);
    EXPECT_EQ(grey[1], 777);
}
