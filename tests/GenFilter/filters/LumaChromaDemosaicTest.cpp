#include <gtest/gtest.h>

#include <vector>

#include "GenFilter/filters/ChromaWeights.h"
#include "GenFilter/filters/LumaChromaDemosaic.h"
#include "GenFilter/filters/LumaChromaFilters.h"
#include "MosaicFixtures.h"

namespace {

TEST(LumaChromaFilters, RowFilterBordersShortenTheKernel)
{
    const float k[3] = {-0.25f, 0.5f, -0.25f};
    const FloatPlane row = {10, 20, 30, 40};
    FloatPlane out(4, 0.f);
    RowFilter(row, out, 4, 1, k, 3, 1);
    EXPECT_FLOAT_EQ(out[0], -5.f);
    EXPECT_FLOAT_EQ(out[1], 0.f);
    EXPECT_FLOAT_EQ(out[2], 0.f);
    EXPECT_FLOAT_EQ(out[3], -7.5f);
    // A 3-tap kernel given with radius 5 works as radius 1.
    FloatPlane wide(4, 0.f);
    RowFilter(row, wide, 4, 1, k, 3, 5);
    EXPECT_EQ(wide, out);
    // Radius 2 on a plane 4 wide copies; the column filter the same way along y.
    const float k5[5] = {1, 1, 1, 1, 1};
    RowFilter(row, wide, 4, 1, k5, 5, 2);
    EXPECT_EQ(wide, row);
    ColumnFilter(row, wide, 1, 4, k, 3, 1);
    EXPECT_EQ(wide, out);
}

TEST(LumaChromaFilters, Filter2DSumsOnlyTapsInside)
{
    const FloatPlane flat(7 * 6, 2.f);
    float k[15];
    for (int i = 0; i < 15; ++i)
        k[i] = float(i + 1) * 0.125f;
    FloatPlane out;
    Filter2D(flat, out, 7, 6, k, 15, 2, 1);
    EXPECT_FLOAT_EQ(out[3 * 7 + 3], 2.f * 15.f); // all taps: sum 120 / 8
    // Top-left corner: only taps at dx >= 0, dy >= 0 lie inside.
    float inside = 0;
    for (int j = 1; j < 3; ++j)
        for (int i = 2; i < 5; ++i)
            inside += k[j * 5 + i];
    EXPECT_FLOAT_EQ(out[0], 2.f * inside);
}

TEST(LumaChromaFilters, IntegralImageSumsValuesOrSquares)
{
    FloatPlane ones(16, 1.f), twos(16, 2.f), table;
    IntegralImage(ones, 4, 4, table, 1);
    EXPECT_FLOAT_EQ(table.back(), 16.f);
    IntegralImage(ones, 4, 4, table, 2);
    EXPECT_FLOAT_EQ(table.back(), 16.f);
    IntegralImage(twos, 4, 4, table, 2);
    EXPECT_FLOAT_EQ(table.back(), 64.f);
    IntegralImage(twos, 4, 4, table, 0);
    EXPECT_FLOAT_EQ(table.back(), 32.f);
}

TEST(LumaChromaFilters, KindZeroAndTwoTables)
{
    LumaChromaFilterTable t;
    BuildLumaChromaFilterTable(t, 0, 0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(t.c1Taps, 5);
    EXPECT_EQ(t.longTaps, 9);
    EXPECT_EQ(t.shortTaps, 3);
    EXPECT_EQ(t.separableMode, 0);
    EXPECT_FLOAT_EQ(t.c1Row[2], 0.2642208f);
    EXPECT_FLOAT_EQ(t.c1Column[4], 0.1182235f);
    EXPECT_FLOAT_EQ(t.rowCarrierRow[8], 0.04226855f);
    EXPECT_FLOAT_EQ(t.rowCarrierColumn[1], 0.486451f);
    EXPECT_FLOAT_EQ(t.columnCarrierRow[2], 0.2667139f);
    EXPECT_FLOAT_EQ(t.columnCarrierColumn[4], 0.1656577f);
    EXPECT_FLOAT_EQ(t.energy[5], 0.275933f);
    EXPECT_FLOAT_EQ(t.c1Kernel2D[12], 0.070235f);
    EXPECT_FLOAT_EQ(t.rowCarrier2D[13], 0.0744504f);
    EXPECT_FLOAT_EQ(t.columnCarrier2D[13], 0.0746969f);

    const float c1[3] = {-0.25f, 0.5f, -0.25f}, lng[5] = {1, 2, 3, 4, 5}, shrt[3] = {7, 8, 9};
    BuildLumaChromaFilterTable(t, 2, 3, 5, 3, c1, lng, shrt);
    EXPECT_EQ(t.separableMode, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.rowCarrierRow[i], t.columnCarrierColumn[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.rowCarrierColumn[i], t.columnCarrierRow[i]);
    // Kind 2 with a missing array leaves the separable part alone.
    BuildLumaChromaFilterTable(t, 2, 3, 5, 3, c1, nullptr, shrt);
    EXPECT_EQ(t.longTaps, 5);
    EXPECT_EQ(t.rowCarrierRow[4], 5.f);
}

TEST(ChromaWeights, VarianceWeightsFlatAndSmallBlocks)
{
    const int n = 11;
    FloatPlane M(n * n, 500.f), H(n * n, 0.f), V(n * n, 0.f), W(n * n, -1.f);
    ASSERT_TRUE(ChromaWeightsByVariance(M, H, V, n, n, W));
    for (float w : W)
        EXPECT_FLOAT_EQ(w, 0.5f);
    // A vertical edge: only 3 <= x, y <= 7 are estimated.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            M[size_t(y * n + x)] = x < 5 ? 0.f : 1000.f;
    ASSERT_TRUE(ChromaWeightsByVariance(M, H, V, n, n, W));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (x < 3 || x > 7 || y < 3 || y > 7) {
                EXPECT_FLOAT_EQ(W[size_t(y * n + x)], 0.5f) << x << "," << y;
            }
    EXPECT_LT(W[5 * n + 5], 0.1f); // across the edge: trust the column carrier
}

TEST(LumaChromaDemosaic, GreyMosaicIsExactAndNativeSamplesStay)
{
    auto tile = mosaic::rgb16(IntRect(3, 5, 3 + 40, 5 + 36));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int, int, int) { return 1000; });
    ASSERT_TRUE(LumaChromaDemosaicKernel(*tile, mosaic::rggb()));
    for (int y = 5 + 3; y < 5 + 33; ++y)
        for (int x = 3 + 3; x < 3 + 37; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(mosaic::at(*tile, x, y)[k], 1000) << x << "," << y;
}

TEST(LumaChromaDemosaic, SmoothImageAboveFloorAndOuterRingKept)
{
    const IntRect bounds(0, 0, 700, 90); // two blocks across
    auto truth = mosaic::rgb16(bounds);
    mosaic::fillSmooth(*truth);
    auto tile = mosaic::copyOf(*truth);
    mosaic::toMosaic(*tile, mosaic::rggb());
    const auto before = mosaic::copyOf(*tile);
    ASSERT_TRUE(LumaChromaDemosaicKernel(*tile, {{0, 3}, {1, 2}}));
    EXPECT_GT(mosaic::psnr(*tile, *truth, IntRect(8, 8, 692, 82)), 40.0);
    EXPECT_TRUE(mosaic::equalOver(*tile, *before, IntRect(0, 0, 700, 1)));
    EXPECT_TRUE(mosaic::equalOver(*tile, *before, IntRect(699, 0, 700, 90)));
    // Native red sample reproduced up to float rounding.
    EXPECT_NEAR(mosaic::at(*tile, 300, 40)[0], mosaic::at(*truth, 300, 40)[0], 1);
}

TEST(LumaChromaDemosaic, RefusesWithoutTouching)
{
    auto low = mosaic::rgb16(IntRect(0, 0, 600, 10));
    mosaic::fillMosaic(*low, mosaic::rggb(), [](int x, int, int) { return 100 + x; });
    const auto before = mosaic::copyOf(*low);
    EXPECT_FALSE(LumaChromaDemosaicKernel(*low, mosaic::rggb()));
    EXPECT_FALSE(LumaChromaDemosaicKernel(*low, {{0, 1}, {1, 1}}));
    EXPECT_TRUE(mosaic::equalOver(*low, *before, low->bounds));
}

TEST(LumaChromaDemosaic, LumaLimitScalesChroma)
{
    // A block saturated in red and green: luma over 65535 is held there; outputs stay clamped.
    auto tile = mosaic::rgb16(IntRect(0, 0, 24, 24));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int, int, int c) { return c == 2 ? 0 : 65535; });
    ASSERT_TRUE(LumaChromaDemosaicKernel(*tile, mosaic::rggb()));
    const uint16_t* p = mosaic::at(*tile, 12, 12);
    EXPECT_GE(p[0], 60000);
    EXPECT_GE(p[1], 60000);
    EXPECT_LT(p[2], 5000);
}

TEST(PerceptualLumaChroma, ToneTablesAndInverse)
{
    std::vector<int32_t> t, ti, e, d;
    BuildPerceptualToneTable(t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[65535], 65534);
    InvertPerceptualToneTable(t, ti);
    for (int v : {0, 17, 1000, 20000, 40000, 65000})
        EXPECT_NEAR(t[size_t(ti[size_t(v)])], v, 2) << v; // within one level, a slope above one
    BuildSrgbEncodeTable(e);
    BuildSrgbDecodeTable(d);
    for (int v : {0, 100, 5000, 30000, 65535})
        EXPECT_NEAR(d[size_t(e[size_t(v)])], v, 4) << v; // both tables floor
}

class CountingHook : public KernelCheckHook
{
public:
    int calls = 0;
    void check() override { ++calls; }
};

TEST(PerceptualLumaChroma, DemosaicsASmoothMosaicAndCallsTheHook)
{
    const IntRect bounds(0, 0, 64, 48);
    auto truth = mosaic::rgb16(bounds);
    mosaic::fillSmooth(*truth);
    KSImageBuffer source(PixelOrganization(ColorModelGray, 1, false), bounds, 2, false);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const int c = mosaic::rggb()[size_t(y & 1)][size_t(x & 1)];
            *reinterpret_cast<uint16_t*>(source.PixelAddress(x, y)) = mosaic::at(*truth, x, y)[c];
        }
    auto out = mosaic::rgb16(IntRect(8, 8, 56, 40));
    CountingHook hook;
    ASSERT_TRUE(PerceptualLumaChromaDemosaic(source, *out, mosaic::rggb(), &hook));
    EXPECT_GT(mosaic::psnr(*out, *truth, out->bounds), 30.0);
    EXPECT_GE(hook.calls, 32 + 10);
    // A region of 10 pixels or less is refused.
    auto small = mosaic::rgb16(IntRect(0, 0, 8, 8));
    KSImageBuffer tiny(PixelOrganization(ColorModelGray, 1, false), IntRect(0, 0, 10, 10), 2, false);
    EXPECT_FALSE(PerceptualLumaChromaDemosaic(tiny, *small, mosaic::rggb(), nullptr));
}

} // namespace
