#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kslib/CropAndRotationParameters.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageUtilsResample.h"
#include "kslib/KSResampleKernels.h"

using namespace KSImageUtils;

namespace {

template <typename T> Image<T> MakeImage(const IntRect& bounds, int channels)
{
    return Image<T>(PixelOrganization(channels == 1 ? ColorModelGray : ColorModelRGB, channels, false), bounds);
}

template <typename T, typename F> void FillWith(Image<T>& image, F value)
{
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y)
        for (int x = image.bounds.left; x < image.bounds.right; ++x)
            for (int c = 0; c < image.organization.channelCount; ++c)
                image.PixelPtr(x, y)[c] = value(x, y, c);
}

template <typename T> T At(const Image<T>& image, int x, int y, int c = 0)
{
    return image.PixelPtr(x, y)[c];
}

const Interpolation kAllKinds[]
    = {NearestNeighbor, Bilinear, Bicubic, Lanczos, LanczosUnscaled, NearestNeighborShift, LanczosAdaptive};

} // namespace

TEST(ResampleKinds, NumberOfTaps)
{
    struct Case
    {
        float scale;
        int limit;
        int taps;
    };
    const Case cases[] = {{0.5f, 100, 4},  {1.0f, 100, 4}, {1.1f, 100, 6}, {2.0f, 100, 8},
                          {2.3f, 100, 10}, {2.3f, 7, 6},   {2.3f, 8, 8},   {3.0f, 3, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(NumberOfTaps(3, c.scale, c.limit), c.taps) << c.scale << " " << c.limit;
}

TEST(ResampleKinds, LanczosTable)
{
    const std::shared_ptr<float> table = GetLanczosLUT(3);
    EXPECT_EQ(table.get()[0], 1.0f);
    EXPECT_EQ(table.get()[8191], 0.0f);
    for (int i : {2730, 2731, 5460, 5461})
        EXPECT_NEAR(table.get()[i], 0.0f, 0.001f) << i;
    EXPECT_LT(table.get()[4000], 0.0f); // the first negative lobe
}

TEST(ResampleKinds, InputArea)
{
    struct Case
    {
        IntRect area, source, output;
        Interpolation kind;
        IntRect expected;
    };
    const Case cases[] = {
        // The whole output needs the whole source.
        {{0, 0, 100, 50}, {0, 0, 400, 200}, {0, 0, 100, 50}, LanczosAdaptive, {0, 0, 400, 200}},
        // Enlarging by 10: 4.55 truncates to 4, 5.55 rounds up to 6, margin 1.
        {{50, 50, 60, 60}, {0, 0, 10, 10}, {0, 0, 100, 100}, NoResampling, {3, 3, 7, 7}},
        // A mapped -0.45 becomes 0 before the margin, which the source rect then clips.
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 100, 100}, NearestNeighbor, {0, 0, 3, 3}},
        // Halving with 8 taps: margin 8 / 2 + 1 = 5 around (20, 20)-(41, 41).
        {{10, 10, 20, 20}, {0, 0, 200, 200}, {0, 0, 100, 100}, LanczosAdaptive, {15, 15, 46, 46}},
        {{10, 10, 20, 20}, {0, 0, 200, 200}, {0, 0, 100, 100}, Bicubic, {15, 15, 46, 46}},
        {{10, 10, 20, 20}, {0, 0, 200, 200}, {0, 0, 100, 100}, Lanczos, {11, 11, 50, 50}},
        {{10, 10, 20, 20}, {0, 0, 200, 200}, {0, 0, 100, 100}, Interpolation(9), {19, 19, 42, 42}},
        // Nothing to produce, nothing needed.
        {{10, 10, 10, 20}, {0, 0, 200, 200}, {0, 0, 100, 100}, LanczosAdaptive, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        IntRect result(-7, -7, -7, -7);
        ScaleImageInputAreaDesired(c.area, c.source, c.output, c.kind, result);
        EXPECT_EQ(result, c.expected) << c.kind << " " << result.left << "," << result.top << "," << result.right << ","
                                      << result.bottom;
    }
}

TEST(ResampleKernelTables, WorkedValues)
{
    using namespace KSImageUtils::resample;
    // Shrinking 1000 -> 500 widens by about 1.802; by 4 or more by 2; enlarging not at all.
    EXPECT_NEAR(WideningFactor({0, 0, 1000, 10}, {0, 0, 500, 10}), 0.9f * 999.0f / 499.0f, 1e-6);
    EXPECT_EQ(WideningFactor({0, 0, 1000, 10}, {0, 0, 250, 10}), 2.0f);
    EXPECT_EQ(WideningFactor({0, 0, 10, 10}, {0, 0, 40, 40}), 1.0f);
    // One destination pixel: width - 1 counts as 1.
    EXPECT_EQ(WideningFactor({0, 0, 5, 2}, {0, 0, 1, 2}), 2.0f);

    const std::vector<float> cubic = CubicTable();
    ASSERT_EQ(cubic.size(), size_t(kTableSize));
    EXPECT_EQ(cubic[0], 1.0f);
    EXPECT_NEAR(cubic[4999], 0.0f, 1e-3); // distance 0.9998
    EXPECT_NEAR(cubic[2500], 0.5625f, 1e-3); // distance 0.5
    EXPECT_NEAR(cubic[7500], -0.0625f, 1e-3); // distance 1.5
    EXPECT_EQ(cubic[9999], 0.0f);

    const std::vector<float> tent = TentTable(1.0f);
    EXPECT_EQ(tent[0], 1.0f);
    EXPECT_NEAR(tent[2500], 0.5f, 1e-3);
    EXPECT_EQ(tent[5000], 0.0f); // zero from distance 1 on
    const std::vector<float> wideTent = TentTable(2.0f);
    EXPECT_EQ(wideTent[0], 0.5f);
    EXPECT_NEAR(wideTent[5000], 0.25f, 1e-3);

    const std::vector<float> lobe = LanczosLobeTable(1.0f);
    EXPECT_EQ(lobe[0], 1.0f);
    EXPECT_NEAR(lobe[1250], 2.0 * std::sin(M_PI * 0.5) * std::sin(M_PI * 0.25) / (M_PI * M_PI * 0.25), 1e-3);
    // Past s every entry holds the (tiny) value at t = 1.
    EXPECT_NEAR(lobe[3000], 0.0f, 1e-9);
    EXPECT_EQ(lobe[3000], lobe[9999]);
}

TEST(FourTapResample, RoundsHalfUpAndReflects)
{
    // A flat table: every tap weighs a quarter, so a pixel is the mean of its taps.
    const float flat[1] = {1.0f};
    Image<unsigned char> src = MakeImage<unsigned char>({0, 0, 5, 1}, 1);
    const unsigned char values[5] = {10, 20, 30, 40, 51};
    for (int x = 0; x < 5; ++x)
        *src.PixelPtr(x, 0) = values[x];
    Image<unsigned char> dst = MakeImage<unsigned char>({0, 0, 5, 1}, 1);
    ScaleImage4tap(dst, src, src.bounds, dst.bounds, flat, 1);
    // Column 0 reads -1 (-> 1), 0, 1, 2; column 4 reads 3, 4, 5 (-> 3), 6 (-> 2).
    const int expected[5] = {int((20 + 10 + 20 + 30) / 4.0 + 0.5), 25, 35, int((30 + 40 + 51 + 40) / 4.0 + 0.5),
                             int((40 + 51 + 40 + 30) / 4.0 + 0.5)};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(At(dst, x, 0), expected[x]) << x;
    EXPECT_EQ(At(dst, 3, 0), 40); // 40.25
    EXPECT_EQ(At(dst, 4, 0), 40); // 40.25

    // 127.5 stores 128.
    const unsigned char halves[5] = {127, 128, 127, 128, 127};
    for (int x = 0; x < 5; ++x)
        *src.PixelPtr(x, 0) = halves[x];
    ScaleImage4tap(dst, src, src.bounds, dst.bounds, flat, 1);
    EXPECT_EQ(At(dst, 1, 0), 128);
}

TEST(NearestResample, PickedColumns)
{
    struct Case
    {
        int sourceWidth, destinationWidth;
        std::vector<int> picked;
    };
    const Case cases[] = {{10, 5, {1, 3, 5, 7, 9}}, {5, 10, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}}};
    for (const Case& c : cases) {
        for (Interpolation kind : {NearestNeighbor, NearestNeighborShift}) {
            Image<unsigned short> src = MakeImage<unsigned short>({0, 0, c.sourceWidth, 2}, 1);
            FillWith(src, [](int x, int, int) { return (unsigned short)(x * 100); });
            Image<unsigned short> dst = MakeImage<unsigned short>({0, 0, c.destinationWidth, 2}, 1);
            ScaleImage(dst, src, src.bounds, dst.bounds, kind);
            for (int x = 0; x < c.destinationWidth; ++x)
                EXPECT_EQ(At(dst, x, 0), c.picked[size_t(x)] * 100) << kind << " " << x;
        }
    }
}

TEST(NearestResample, ClipsToTheSourceRectOrLeavesTheDestination)
{
    Image<unsigned char> src = MakeImage<unsigned char>({0, 0, 20, 4}, 1);
    FillWith(src, [](int x, int, int) { return (unsigned char)x; });
    Image<unsigned char> dst = MakeImage<unsigned char>({0, 0, 4, 4}, 1);
    // Source rect 5..9 halved: picks 6 and 8, never beyond the rect.
    ScaleImageNearestNeighbor(dst, src, IntRect(5, 0, 10, 4), IntRect(0, 0, 2, 4));
    EXPECT_EQ(At(dst, 0, 0), 6);
    EXPECT_EQ(At(dst, 1, 0), 8);
    EXPECT_EQ(At(dst, 3, 0), 9); // past the destination rect: clamped into the rect
    // A source rect outside the image leaves the destination as it was.
    dst.Fill(77, dst.bounds);
    ScaleImageNearestNeighbor(dst, src, IntRect(30, 0, 40, 4), IntRect(0, 0, 4, 4));
    EXPECT_EQ(At(dst, 2, 2), 77);
}

TEST(LanczosResample, FoldsAtTheLeftAndDropsPastTheRight)
{
    using namespace KSImageUtils::resample;
    const std::shared_ptr<float> table = GetLanczosLUT(3);
    // 1000 -> 500: scale 2, 8 taps, half-window 4; column 0 maps to 0.5, column 499 to 998.5.
    std::vector<float> first(8), last(8);
    LanczosWeightRows(first.data(), 8, 1, 0.5f, 2.0f, 8, 0, 1000, table.get());
    LanczosWeightRows(last.data(), 8, 1, 998.5f, 2.0f, 8, 0, 1000, table.get());
    auto w = [&](float d) { return table.get()[int(std::floor(d * 8191.0f / 4.0f + 0.5f))]; };

    float sum = 0.0f;
    for (int j = -3; j <= 4; ++j)
        sum += w(std::fabs(0.5f - float(j)));
    // Taps -3, -2, -1 fold onto columns 3, 2, 1.
    EXPECT_NEAR(first[0], w(0.5f) / sum, 1e-6);
    EXPECT_NEAR(first[1], (w(1.5f) + w(0.5f)) / sum, 1e-6);
    EXPECT_NEAR(first[3], (w(3.5f) + w(2.5f)) / sum, 1e-6);
    EXPECT_NEAR(first[5], 0.0f, 1e-7);

    // Window clamped to start at 992: columns 995..999 in slots 3..7, 1000..1002 count nothing.
    float sumRight = 0.0f;
    for (int j = 995; j <= 999; ++j)
        sumRight += w(std::fabs(998.5f - float(j)));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(last[size_t(s)], 0.0f);
    for (int j = 995; j <= 999; ++j)
        EXPECT_NEAR(last[size_t(j - 992)], w(std::fabs(998.5f - float(j))) / sumRight, 1e-6) << j;
}

TEST(LanczosResample, WindowStartingAtTheEndFoldsBack)
{
    using namespace KSImageUtils::resample;
    const std::shared_ptr<float> table = GetLanczosLUT(3);
    // 4 taps at position 12 on a 10-sample row: the window starts at 10, the end. Its
    // taps fold back about the last sample instead of leaving an all-zero (black) row.
    std::vector<float> row(4);
    LanczosWeightRows(row.data(), 4, 1, 12.0f, 1.0f, 4, 0, 10, table.get());
    float sum = 0.0f;
    for (float v : row)
        sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-6);
}

TEST(LanczosResample, TapsAtWorkedScales)
{
    // The kernel of 0.5 and 1 has 4 taps; 1.1 six; 2 eight; 2.3 ten: shown by the input margin.
    struct Case
    {
        int source, output, margin;
    };
    const Case cases[] = {{50, 100, 3}, {100, 100, 3}, {110, 100, 4}, {200, 100, 5}, {230, 100, 6}};
    for (const Case& c : cases) {
        IntRect result;
        ScaleImageInputAreaDesired({40, 40, 41, 41}, {0, 0, c.source, c.source}, {0, 0, c.output, c.output},
                                   LanczosAdaptive, result);
        IntRect bare;
        ScaleImageInputAreaDesired({40, 40, 41, 41}, {0, 0, c.source, c.source}, {0, 0, c.output, c.output},
                                   NoResampling, bare);
        EXPECT_EQ(bare.left - result.left, c.margin - 1) << c.source;
    }
}

TEST(SplitIntoSections, Cases)
{
    CroppedAndRotatedEdges edges; // not read
    const IntRect rect(0, 0, 100, 100);
    struct Case
    {
        Vector2<float> firstPoint, step;
        int first, end, start, stop;
    };
    const Case cases[] = {
        {{5, 5}, {1, 0}, 0, 50, 0, 50}, // wholly inside
        {{-100, 5}, {-1, 0}, 0, 50, 50, 50}, // wholly outside
        {{-10, 5}, {1, 0}, 0, 120, 10, 108}, // enters at 10, 108 (x 98) the last inside
        {{-10, 5}, {2.0f, 0}, 0, 60, 5, 54}, // enters at 5 (x 0), last inside 54 (x 98)
        {{-10, 50}, {1, 0}, 0, 50, 10, 50}, // enters at 10, end point inside
    };
    for (const Case& c : cases) {
        const Vector2<float> endPoint(c.firstPoint.x + c.step.x * float(c.end - c.first),
                                      c.firstPoint.y + c.step.y * float(c.end - c.first));
        int a = -1, b = -1;
        splitIntoSections(c.first, c.end, c.firstPoint, endPoint, rect, a, b, edges, c.step);
        EXPECT_EQ(a, c.start) << c.firstPoint.x << " " << c.step.x;
        EXPECT_EQ(b, c.stop) << c.firstPoint.x << " " << c.step.x;
    }
}

template <typename T> class ResampleTyped : public ::testing::Test
{};
typedef ::testing::Types<unsigned char, unsigned short, float> SampleTypes;
TYPED_TEST_SUITE(ResampleTyped, SampleTypes);

template <typename T> T Level();
template <> unsigned char Level<unsigned char>()
{
    return 173;
}
template <> unsigned short Level<unsigned short>()
{
    return 21000;
}
template <> float Level<float>()
{
    return 0.625f;
}

TYPED_TEST(ResampleTyped, ConstantStaysConstant)
{
    typedef TypeParam T;
    const T level = Level<T>();
    const double tolerance = std::is_same<T, float>::value ? 1e-5 : 0.0;
    const IntRect sizes[] = {{0, 0, 1, 1}, {0, 0, 2, 3}, {0, 0, 3, 2}, {0, 0, 37, 23}};
    const IntRect outputs[] = {{0, 0, 1, 1}, {0, 0, 5, 4}, {0, 0, 11, 13}, {0, 0, 80, 60}, {3, 7, 13, 10}};
    for (const IntRect& s : sizes) {
        Image<T> src = MakeImage<T>(s.OffsetEx({10, 20}), 3);
        for (int y = src.bounds.top; y < src.bounds.bottom; ++y)
            for (int x = src.bounds.left; x < src.bounds.right; ++x)
                for (int c = 0; c < 3; ++c)
                    src.PixelPtr(x, y)[c] = level;
        for (const IntRect& o : outputs) {
            for (Interpolation kind : kAllKinds) {
                Image<T> dst = MakeImage<T>(o, 3);
                ScaleImage(dst, src, src.bounds, o, kind);
                for (int y = o.top; y < o.bottom; ++y)
                    for (int x = o.left; x < o.right; ++x)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_NEAR(double(At(dst, x, y, c)), double(level), tolerance)
                                << kind << " " << s.Width() << "x" << s.Height() << " -> " << o.Width() << "x"
                                << o.Height() << " at " << x << "," << y;
            }
        }
    }
}

TYPED_TEST(ResampleTyped, EqualSizesTranslate)
{
    typedef TypeParam T;
    Image<T> src = MakeImage<T>({100, 50, 108, 56}, 3);
    FillWith(src, [](int x, int y, int c) {
        return T(T((x * 7 + y * 3 + c) % 50) / T(std::is_same<T, float>::value ? 50 : 1));
    });
    for (int kind = 0; kind <= 8; ++kind) {
        Image<T> dst = MakeImage<T>({0, 0, 8, 6}, 3);
        ScaleImage(dst, src, IntRect(100, 50, 108, 56), IntRect(0, 0, 8, 6), Interpolation(kind));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(At(dst, x, y, c), At(src, x + 100, y + 50, c)) << kind;
    }
}

TYPED_TEST(ResampleTyped, LanczosTilesMatchTheWholeImage)
{
    typedef TypeParam T;
    // Positions accumulate from each tile's own left and top, so a tile may differ from
    // the whole image by float rounding (about 1e-4 of full scale on steep slopes).
    const double tolerance = std::is_same<T, float>::value ? 1e-4 : (sizeof(T) == 1 ? 1.0 : 4.0);
    Image<T> src = MakeImage<T>({0, 0, 90, 70}, 3);
    FillWith(src, [](int x, int y, int c) {
        const double v = 0.5 + 0.4 * std::sin(x * 0.3 + c) * std::cos(y * 0.2);
        return std::is_same<T, float>::value ? T(v) : T(v * (sizeof(T) == 1 ? 255 : 32768));
    });
    for (const IntRect& out : {IntRect(0, 0, 40, 30), IntRect(0, 0, 200, 150)}) {
        Image<T> whole = MakeImage<T>(out, 3);
        ScaleImage(whole, src, src.bounds, out, LanczosAdaptive);
        const int midX = out.Width() / 2 + 1, midY = out.Height() / 3;
        for (const IntRect& tile : {IntRect(0, 0, midX, midY), IntRect(midX, midY, out.right, out.bottom)}) {
            Image<T> part = MakeImage<T>(tile, 3);
            ScaleImage(part, src, src.bounds, out, LanczosAdaptive);
            for (int y = tile.top; y < tile.bottom; ++y)
                for (int x = tile.left; x < tile.right; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(double(At(part, x, y, c)), double(At(whole, x, y, c)), tolerance);
        }
    }
}

TEST(ResampleDispatch, PlanarAndMismatchedBuffersAreRefused)
{
    KSImageBuffer planarSource(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, 8, 8), 4, false);
    KSImageBuffer planarDestination(PixelOrganization(ColorModelPlanar, 3, false), IntRect(0, 0, 4, 4), 4, false);
    std::memset(planarDestination.data, 0x11, size_t(planarDestination.rowBytes) * 4 * 3);
    EXPECT_EQ(ScaleImage(planarDestination, planarSource, IntRect(0, 0, 8, 8), IntRect(0, 0, 4, 4), LanczosAdaptive),
              -1);
    EXPECT_EQ(planarDestination.data[0], 0x11);

    KSImageBuffer rgb8(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 8, 8), 1, false);
    KSImageBuffer rgb16(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 4, 4), 2, false);
    EXPECT_EQ(ScaleImage(rgb16, rgb8, IntRect(0, 0, 8, 8), IntRect(0, 0, 4, 4), LanczosAdaptive), -1);
    KSImageBuffer other16(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 8, 8), 2, false);
    std::memset(other16.data, 0, size_t(other16.rowBytes) * 8);
    EXPECT_EQ(ScaleImage(rgb16, other16, IntRect(0, 0, 8, 8), IntRect(0, 0, 4, 4), LanczosAdaptive), 0);
}

TEST(ResampleDispatch, NegativeRectsWriteNothing)
{
    Image<unsigned char> src = MakeImage<unsigned char>({0, 0, 10, 10}, 1);
    FillWith(src, [](int, int, int) { return (unsigned char)200; });
    for (Interpolation kind : kAllKinds) {
        Image<unsigned char> dst = MakeImage<unsigned char>({0, 0, 5, 5}, 1);
        dst.Fill(9, dst.bounds);
        ScaleImage(dst, src, IntRect(0, 10, 10, 0), IntRect(0, 0, 5, 5), kind);
        ScaleImage(dst, src, IntRect(0, 0, 10, 10), IntRect(5, 0, 0, 5), kind);
        EXPECT_EQ(At(dst, 2, 2), 9) << kind;
    }
}
