#include <gtest/gtest.h>

#include <functional>

#include "GenFilter/filters/PolyphaseDemosaic.h"
#include "MosaicFixtures.h"

namespace {

void expectTaps(const std::vector<float>& got, std::initializer_list<float> want, float tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (float w : want)
        EXPECT_NEAR(got[i++], w, tolerance) << "tap " << i - 1;
}

TEST(PolyphaseKernels, SincTapsAndPhases)
{
    const auto k = sincInterpolationKernel(3, 0.5f);
    expectTaps(k, {0.0230f, 0.1172f, 0.2241f, 0.2714f, 0.2241f, 0.1172f, 0.0230f}, 1e-4f);
    std::vector<float> even, odd;
    splitPolyphaseKernel(k, 3, even, odd);
    expectTaps(even, {0.2317f, 0.5366f, 0.2317f}, 1e-4f);
    expectTaps(odd, {0.0465f, 0.4535f, 0.4535f, 0.0465f}, 1e-4f);
    // Radius and cutoff are clamped to 3..10 and 0.1..1.
    EXPECT_EQ(sincInterpolationKernel(12, 0.5f), sincInterpolationKernel(10, 0.5f));
    EXPECT_EQ(sincInterpolationKernel(4, 2.f), sincInterpolationKernel(4, 1.f));
    EXPECT_EQ(sincInterpolationKernel(4, 0.05f), sincInterpolationKernel(4, 0.1f));
}

TEST(PolyphaseKernels, SharpPhasesAndDegenerateNormalisation)
{
    std::vector<float> even, odd;
    splitPolyphaseKernel(sharpInterpolationKernel(0.3f, 0.2f), 3, even, odd);
    expectTaps(even, {-0.15f, 1.3f, -0.15f}, 1e-6f);
    expectTaps(odd, {-0.1f, 0.6f, 0.6f, -0.1f}, 1e-6f);
    // A zero-sum odd phase is divided by its absolute sum; an all-zero even phase is uniform.
    splitPolyphaseKernel({1, 0, -1, 0, 1, 0, -1}, 3, even, odd);
    expectTaps(even, {1.f / 3, 1.f / 3, 1.f / 3}, 1e-6f);
    expectTaps(odd, {0.25f, -0.25f, 0.25f, -0.25f}, 1e-6f);
    // Too short a kernel or radius changes nothing.
    std::vector<float> keep = {9};
    splitPolyphaseKernel({1, 2, 3}, 3, keep, odd);
    EXPECT_EQ(keep, std::vector<float>{9});
}

using Step = std::function<bool(KSImageBuffer&, CfaPattern)>;

struct Method
{
    const char* name;
    Step run;
    double floor;
    int border;
};

std::vector<Method> methods()
{
    return {
        {"sinc", [](KSImageBuffer& t, CfaPattern p) { return SincDemosaicKernel(t, p, 3, 0.5f); }, 38.0, 5},
        {"sharp", [](KSImageBuffer& t, CfaPattern p) { return SharpDemosaicKernel(t, p, 0.3f, 0.2f); }, 38.0, 5},
        {"diagonal", [](KSImageBuffer& t, CfaPattern p) { return DiagonalBilinearDemosaicKernel(t, p); }, 38.0, 6},
        {"edge", [](KSImageBuffer& t, CfaPattern p) { return EdgeDirectedDemosaicKernel(t, p, 0.1f); }, 38.0, 5},
    };
}

TEST(PolyphaseDemosaic, SmoothImageAbovePsnrFloorPerMethod)
{
    for (const Method& m : methods())
        for (const CfaPattern& pattern : {CfaPattern{{0, 1}, {1, 2}}, CfaPattern{{1, 2}, {0, 3}}}) {
            const IntRect bounds(5, 2, 5 + 80, 2 + 64);
            auto truth = mosaic::rgb16(bounds);
            mosaic::fillSmooth(*truth);
            auto tile = mosaic::copyOf(*truth);
            mosaic::toMosaic(*tile, pattern);
            ASSERT_TRUE(m.run(*tile, pattern)) << m.name;
            const IntRect inner(bounds.left + m.border, bounds.top + m.border, bounds.right - m.border,
                                bounds.bottom - m.border);
            EXPECT_GT(mosaic::psnr(*tile, *truth, inner), m.floor) << m.name;
        }
}

TEST(PolyphaseDemosaic, TiledEqualsWholeInsideTheMargins)
{
    // A tile grown by a margin gives the same pixels as the whole image there.
    for (const Method& m : methods()) {
        if (std::string(m.name) == "diagonal")
            continue; // its blocks reach further; covered by its own tests
        const IntRect bounds(0, 0, 96, 64);
        auto whole = mosaic::rgb16(bounds);
        mosaic::fillSmooth(*whole);
        mosaic::toMosaic(*whole, mosaic::rggb());
        auto part = mosaic::rgb16(IntRect(20, 10, 70, 50));
        part->CopyFrom(part->bounds, *whole);
        ASSERT_TRUE(m.run(*whole, mosaic::rggb()));
        ASSERT_TRUE(m.run(*part, mosaic::rggb()));
        EXPECT_TRUE(mosaic::equalOver(*whole, *part, IntRect(32, 22, 58, 38))) << m.name;
    }
}

TEST(PolyphaseDemosaic, RefusesBadPatternsAndSmallTiles)
{
    for (const Method& m : methods()) {
        if (std::string(m.name) == "diagonal")
            continue; // always true by contract
        auto tile = mosaic::rgb16(IntRect(0, 0, 30, 30));
        mosaic::fillMosaic(*tile, mosaic::rggb(), [](int x, int y, int) { return 100 * x + y; });
        const auto before = mosaic::copyOf(*tile);
        EXPECT_FALSE(m.run(*tile, {{1, 1}, {1, 2}})) << m.name;
        EXPECT_FALSE(m.run(*tile, {{0, 2}, {2, 1}})) << m.name;
        EXPECT_TRUE(mosaic::equalOver(*tile, *before, tile->bounds)) << m.name;
        auto small = mosaic::rgb16(IntRect(0, 0, 6, 30));
        EXPECT_FALSE(m.run(*small, mosaic::rggb())) << m.name;
    }
    auto four = mosaic::rgb16(IntRect(0, 0, 30, 30), 4);
    EXPECT_FALSE(SincDemosaicKernel(*four, mosaic::rggb(), 3, 0.5f));
}

TEST(PolyphaseDemosaic, StoreFloorsAndClamps)
{
    // A bright spike next to zeros: the sharpening lobes go negative and store 0; the
    // flat bright area stays within 16 bits.
    auto tile = mosaic::rgb16(IntRect(0, 0, 24, 24));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int x, int, int) { return x < 12 ? 0 : 65535; });
    ASSERT_TRUE(SharpDemosaicKernel(*tile, mosaic::rggb(), 0.3f, 0.2f));
    EXPECT_EQ(mosaic::at(*tile, 10, 10)[1], 0);
    EXPECT_EQ(mosaic::at(*tile, 14, 10)[1], 65535);
}

TEST(DiagonalBilinear, MissingGreenIsTheMeanOfItsFourNeighbours)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 20, 20));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int, int, int) { return 1000; });
    mosaic::at(*tile, 9, 10)[1] = 100; // neighbours of the red site (10, 10)
    mosaic::at(*tile, 11, 10)[1] = 200;
    mosaic::at(*tile, 10, 9)[1] = 300;
    mosaic::at(*tile, 10, 11)[1] = 400;
    mosaic::at(*tile, 10, 10)[0] = 777;
    ASSERT_TRUE(DiagonalBilinearDemosaicKernel(*tile, mosaic::rggb()));
    EXPECT_EQ(mosaic::at(*tile, 10, 10)[1], 250);
    EXPECT_EQ(mosaic::at(*tile, 10, 10)[0], 777); // known sample kept
    EXPECT_EQ(mosaic::at(*tile, 9, 10)[1], 100);
}

TEST(EdgeDirected, TiltedPlaneIsReproduced)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 32, 32));
    mosaic::fillMosaic(*tile, mosaic::rggb(), [](int x, int y, int) { return 1000 + 40 * x + 25 * y; });
    ASSERT_TRUE(EdgeDirectedDemosaicKernel(*tile, mosaic::rggb(), 0.1f));
    for (int y = 6; y < 26; ++y)
        for (int x = 6; x < 26; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(mosaic::at(*tile, x, y)[k], 1000 + 40 * x + 25 * y, 2) << x << "," << y << " " << k;
}

} // namespace
