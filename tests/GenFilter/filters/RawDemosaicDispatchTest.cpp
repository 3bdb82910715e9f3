#include <gtest/gtest.h>

#include <functional>

#include "FrameworkLib/raw/XTransDemosaic.h"
#include "GenFilter/filters/AhdDemosaic.h"
#include "GenFilter/filters/BayerAdaptiveDemosaic.h"
#include "GenFilter/filters/BayerDirectionalDemosaic.h"
#include "GenFilter/filters/BilinearDemosaic.h"
#include "GenFilter/filters/BlockFillDemosaic.h"
#include "GenFilter/filters/LumaChromaDemosaic.h"
#include "GenFilter/filters/PolyphaseDemosaic.h"
#include "GenFilter/filters/RawColourSteps.h"
#include "GenFilter/filters/RawDemosaicDispatch.h"
#include "GenFilter/filters/XTransDemosaic.h"
#include "MosaicFixtures.h"

namespace {

const CfaPattern kXTrans = {{1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
                            {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1}};

const RawKernelContext& context()
{
    static const RawKernelContext c = [] {
        RawKernelContext k;
        InitRawKernelContext(k);
        return k;
    }();
    return c;
}

std::unique_ptr<KSImageBuffer> smoothMosaic(const CfaPattern& pattern, int size = 64)
{
    auto image = mosaic::rgb16(IntRect(0, 0, size, size));
    mosaic::fillSmooth(*image);
    mosaic::toMosaic(*image, pattern);
    return image;
}

using Kernel = std::function<bool(KSImageBuffer&, const CfaPattern&)>;

TEST(RawDemosaicDispatch, EachBayerLevelRunsItsMethod)
{
    const RawKernelContext& k = context();
    struct Case
    {
        int level;
        Kernel kernel;
    } cases[] = {
        {0, [](KSImageBuffer& t, const CfaPattern& p) { return BlockFillDemosaicKernel(t, p); }},
        {1, [](KSImageBuffer& t, const CfaPattern& p) { return BilinearDemosaicKernel(t, p); }},
        {2, [&](KSImageBuffer& t, const CfaPattern& p) { return BayerAdaptiveDemosaicKernel(k, t, p); }},
        {13, [&](KSImageBuffer& t, const CfaPattern& p) { return BayerAdaptiveDemosaicKernel(k, t, p); }},
        {-1, [&](KSImageBuffer& t, const CfaPattern& p) { return BayerAdaptiveDemosaicKernel(k, t, p); }},
        {3, [&](KSImageBuffer& t, const CfaPattern& p) { return AhdDemosaicKernel(k, t, p, 1, 2, 0.8f); }},
        {4, [](KSImageBuffer& t, const CfaPattern& p) { return SincDemosaicKernel(t, p, 3, 0.5f); }},
        {5, [](KSImageBuffer& t, const CfaPattern& p) { return SharpDemosaicKernel(t, p, 0.3f, 0.2f); }},
        {7, [](KSImageBuffer& t, const CfaPattern& p) { return EdgeDirectedDemosaicKernel(t, p, 0.1f); }},
        {8, [](KSImageBuffer& t, const CfaPattern& p) { return BayerWorkspaceDemosaic(t, p, 8); }},
        {9, [](KSImageBuffer& t, const CfaPattern& p) { return BayerWorkspaceDemosaic(t, p, 9); }},
        {10,
         [](KSImageBuffer& t, const CfaPattern& p) {
             return BayerDirectionalPassKernel(t, 1, p) && BayerDirectionalPassKernel(t, 0, p);
         }},
        {11, [](KSImageBuffer& t, const CfaPattern& p) { return BayerRefinedDemosaicKernel(t, p); }},
        {12, [](KSImageBuffer& t, const CfaPattern& p) { return LumaChromaDemosaicKernel(t, p); }},
    };
    // A 4-row pattern with second greens (3) reaches the methods folded.
    const CfaPattern four = {{0, 1, 0, 1}, {3, 2, 3, 2}, {0, 1, 0, 1}, {3, 2, 3, 2}};
    const CfaPattern folded = {{0, 1, 0, 1}, {1, 2, 1, 2}, {0, 1, 0, 1}, {1, 2, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        auto dispatched = smoothMosaic(folded);
        auto direct = mosaic::copyOf(*dispatched);
        ASSERT_TRUE(RunBayerDemosaic(k, *dispatched, four, c.level, false));
        ASSERT_TRUE(c.kernel(*direct, folded));
        EXPECT_TRUE(mosaic::equalOver(*dispatched, *direct, dispatched->bounds));
    }
}

TEST(RawDemosaicDispatch, RefusalsLeaveTheTileUntouched)
{
    const RawKernelContext& k = context();
    auto tile = smoothMosaic(mosaic::rggb(), 32);
    const auto before = mosaic::copyOf(*tile);
    EXPECT_FALSE(RunBayerDemosaic(k, *tile, {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}}, 1, true)); // 3 rows
    EXPECT_FALSE(RunBayerDemosaic(k, *tile, {{1, 1}, {3, 2}}, 1, true)); // three greens once folded
    EXPECT_FALSE(RunBayerDemosaic(k, *tile, kXTrans, 1, true));
    EXPECT_FALSE(RunXTransDemosaic(k, *tile, mosaic::rggb(), 0, true));
    // A refused X-Trans pattern comes back exactly as it went in, tone mapping on.
    auto xtrans = smoothMosaic(kXTrans, 36);
    const auto xtransBefore = mosaic::copyOf(*xtrans);
    EXPECT_FALSE(RunXTransDemosaic(k, *xtrans, {{1, 0}, {2, 1}}, 3, true));
    EXPECT_TRUE(mosaic::equalOver(*xtrans, *xtransBefore, xtrans->bounds));

    KSImageBuffer eightBit(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 8, 8), 1, false);
    EXPECT_FALSE(RunBayerDemosaic(k, eightBit, mosaic::rggb(), 1, false));
    EXPECT_FALSE(RunXTransDemosaic(k, eightBit, kXTrans, 0, false));
    EXPECT_TRUE(mosaic::equalOver(*tile, *before, tile->bounds));
}

TEST(RawDemosaicDispatch, XTransMethodsAndToneRoundTrip)
{
    const RawKernelContext& k = context();
    struct Case
    {
        int method;
        Kernel kernel;
    } cases[] = {
        {0, [](KSImageBuffer& t, const CfaPattern& p) { return XTransLinearDemosaicKernel(t, p); }},
        {1, [](KSImageBuffer& t, const CfaPattern& p) { return XTransLinearDemosaicKernel(t, p); }},
        {4, [&](KSImageBuffer& t, const CfaPattern& p) { return XTransDirectionalDemosaicKernel(k, t, p, 2); }},
        {3, [](KSImageBuffer& t, const CfaPattern& p) { return XTransWorkspaceDemosaic(t, p); }},
        {2, [&](KSImageBuffer& t, const CfaPattern& p) { return XTransColorDifferenceDemosaicKernel(k, t, p); }},
        {-3, [&](KSImageBuffer& t, const CfaPattern& p) { return XTransColorDifferenceDemosaicKernel(k, t, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto dispatched = smoothMosaic(kXTrans, 48);
        auto direct = mosaic::copyOf(*dispatched);
        ASSERT_TRUE(RunXTransDemosaic(k, *dispatched, kXTrans, c.method, false));
        ASSERT_TRUE(c.kernel(*direct, kXTrans));
        EXPECT_TRUE(mosaic::equalOver(*dispatched, *direct, dispatched->bounds));
    }

    // Through the tone tables a flat grey stays grey within the tables' flooring.
    for (int method : {0, 3}) {
        SCOPED_TRACE(method);
        auto grey = mosaic::rgb16(IntRect(0, 0, 48, 48));
        mosaic::fillMosaic(*grey, kXTrans, [](int, int, int) { return 20000; });
        ASSERT_TRUE(RunXTransDemosaic(k, *grey, kXTrans, method, true));
        for (int y = 8; y < 40; ++y)
            for (int x = 8; x < 40; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(mosaic::at(*grey, x, y)[c], 20000, 4) << x << "," << y;
    }
}

TEST(RawDemosaicDispatch, XTransWorkspaceMethodMatchesTheLiveRoad)
{
    // Method 3 with the tone mapping is the live road's X-Trans demosaic of the same mosaic
    // (here held one sample per pixel); an offset tile checks the pattern's phase.
    for (const IntRect& bounds : {IntRect(0, 0, 60, 48), IntRect(7, 5, 67, 53)}) {
        SCOPED_TRACE(bounds.left);
        auto tile = mosaic::rgb16(bounds);
        mosaic::fillSmooth(*tile);
        mosaic::toMosaic(*tile, kXTrans);
        KSImageBuffer single(PixelOrganization(ColorModelUnspecified, 1, false), bounds, 2, false);
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x) {
                const uint16_t* p = mosaic::at(*tile, x, y);
                *reinterpret_cast<uint16_t*>(single.PixelAddress(x, y)) = uint16_t(p[0] + p[1] + p[2]);
            }
        auto live = mosaic::rgb16(bounds);
        ASSERT_TRUE(XTransDemosaic(single, *live, kXTrans, nullptr));
        ASSERT_TRUE(RunXTransDemosaic(context(), *tile, kXTrans, 3, true));
        // Every colour of every pixel is filled, corners included (a corner whose 3 x 3 holds
        // only greens takes its other colours from the 5 x 5); inside the outer ring the two
        // roads agree exactly.
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_GT(mosaic::at(*tile, x, y)[c], 0) << x << "," << y << " " << c;
        EXPECT_TRUE(mosaic::equalOver(*tile, *live, bounds.Expanded(-1)));
    }

    // A tile narrower than the interpolation's blocks is still filled everywhere, inside too.
    for (const IntRect& bounds : {IntRect(0, 0, 19, 30), IntRect(3, 1, 33, 16)}) {
        SCOPED_TRACE(bounds.Width());
        auto grey = mosaic::rgb16(bounds);
        mosaic::fillMosaic(*grey, kXTrans, [](int, int, int) { return 20000; });
        ASSERT_TRUE(RunXTransDemosaic(context(), *grey, kXTrans, 3, false));
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(mosaic::at(*grey, x, y)[c], 20000) << x << "," << y << " " << c;
    }
}

TEST(RawColourSteps, ConversionModesAndSampleSizes)
{
    const RawKernelContext& k = context();
    auto tile = mosaic::rgb16(IntRect(0, 0, 4, 4));
    mosaic::fillSmooth(*tile);
    const auto before = mosaic::copyOf(*tile);
    std::vector<int32_t> ramp(65536);
    for (int i = 0; i < 65536; ++i)
        ramp[size_t(i)] = i;
    const CameraMatrix3x4 swapRB = {{{0.f, 0.f, 1.f, 0.f}, {0.f, 0.5f, 0.f, 0.5f}, {1.f, 0.f, 0.f, 0.f}}};
    const std::vector<float> levels = {1.f, 1.f, 1.f, 1.f};

    // Modes outside -2..1 convert nothing.
    ConvertRawTile(k, *tile, 0, 0, 2, {}, 0.f, 0.f, levels, swapRB, 1000, false, ramp, ramp, ramp, 0, 0, 0);
    EXPECT_TRUE(mosaic::equalOver(*tile, *before, tile->bounds));
    // -2: already output colour, identity matrix; a straight gamma table leaves every sample.
    ConvertRawTile(k, *tile, 0, 0, -2, {}, 500.f, 0.f, {0.5f, 0.5f, 0.5f, 0.5f}, swapRB, 1000, false, ramp, ramp, ramp,
                   0, 0, 0);
    EXPECT_TRUE(mosaic::equalOver(*tile, *before, tile->bounds));
    // -1 with the camera matrix: red and blue trade places.
    ConvertRawTile(k, *tile, 0, 0, -1, {}, 0.f, 0.f, levels, swapRB, 1000, false, ramp, ramp, ramp, 0, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(mosaic::at(*tile, x, y)[0], mosaic::at(*before, x, y)[2], 1);
            EXPECT_NEAR(mosaic::at(*tile, x, y)[1], mosaic::at(*before, x, y)[1], 1);
            EXPECT_NEAR(mosaic::at(*tile, x, y)[2], mosaic::at(*before, x, y)[0], 1);
        }
    // An empty gamma table is built for the call: 1/2.2 for sRGB, 1/1.8 for ProPhoto.
    auto mid = mosaic::rgb16(IntRect(0, 0, 1, 1));
    const CameraMatrix3x4 identity = {{{1.f, 0.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}}};
    for (int space : {1000, 1003}) {
        mosaic::at(*mid, 0, 0)[0] = 16384;
        ConvertRawTile(k, *mid, 0, 0, 0, {}, 0.f, 0.f, levels, identity, space, false, {}, {}, {}, 0, 0, 0);
        const double expected = std::floor(std::pow(16384 / 65535.0, space == 1003 ? 1 / 1.8 : 1 / 2.2) * 65535.0);
        EXPECT_NEAR(mosaic::at(*mid, 0, 0)[0], expected, 1) << space;
    }
}

TEST(RawColourSteps, MatrixLumaAndFinishing)
{
    const RawKernelContext& k = context();
    const ColourMatrix3x3 identity = {{{1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}}};
    const float offset[3] = {100.f, -200.f, 70000.f};
    auto image = mosaic::rgb16(IntRect(0, 0, 2, 1));
    mosaic::at(*image, 0, 0)[0] = 1000;
    mosaic::at(*image, 0, 0)[1] = 100;
    mosaic::at(*image, 0, 0)[2] = 30000;
    ApplyColourMatrix(k, *image, identity, offset, 0.5f);
    EXPECT_EQ(mosaic::at(*image, 0, 0)[0], 1050);
    EXPECT_EQ(mosaic::at(*image, 0, 0)[1], 0); // 100 - 100, clamped at 0
    EXPECT_EQ(mosaic::at(*image, 0, 0)[2], 65000);

    KSImageBuffer eight(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 1, 1), 1, false);
    eight.data[0] = 10;
    eight.data[1] = 250;
    eight.data[2] = 3;
    const float small[3] = {0.5f, 10.f, 0.f};
    ApplyColourMatrix(k, eight, identity, small, 1.f);
    EXPECT_EQ(eight.data[0], 11); // 10.5 rounds up
    EXPECT_EQ(eight.data[1], 255);
    EXPECT_EQ(eight.data[2], 3);

    // Luma gain 2 and offset 0 doubles Y and keeps the chroma: a grey doubles.
    auto grey = mosaic::rgb16(IntRect(0, 0, 1, 1));
    for (int c = 0; c < 3; ++c)
        mosaic::at(*grey, 0, 0)[c] = 10000;
    const float luma[3] = {2.f, 0.f, 0.f};
    AdjustLuma(k, *grey, luma);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mosaic::at(*grey, 0, 0)[c], 20000, 2);

    // Finishing: all sliders 0 changes nothing; exposure +100 doubles.
    const int32_t none[5] = {0, 0, 0, 0, 0};
    const int32_t exposure[5] = {100, 0, 0, 0, 0};
    ApplyFinishing(k, *grey, none);
    EXPECT_NEAR(mosaic::at(*grey, 0, 0)[0], 20000, 2);
    ApplyFinishing(k, *grey, exposure);
    EXPECT_NEAR(mosaic::at(*grey, 0, 0)[0], 40000, 4);
}

} // namespace
