#include <gtest/gtest.h>

#include <cmath>

#include "GenFilter/filters/EdgeAwareFilter.h"
#include "kslib/KSImage.h"

namespace {

Image<float> flatTile(const IntRect& r, float v)
{
    Image<float> im(PixelOrganization(ColorModelRGB, 3, false), r);
    std::fill(im.Data(), im.Data() + (long long)r.Width() * r.Height() * 3, v);
    return im;
}

EdgeAwareFilterParams params(float spatial, float range)
{
    EdgeAwareFilterParams p;
    p.spatialSigma = spatial;
    p.rangeSigma = range;
    p.computeFalloffTable();
    return p;
}

} // namespace

TEST(EdgeAwareFilter, FlatTilesAndModes)
{
    const IntRect r(5, 7, 13, 12);
    struct Case
    {
        float level;
        int mode;
        float strength;
        float added;
    };
    const Case cases[] = {
        {0.2f, 0, 100.0f, 0.0f},         {0.2f, 1, 40.0f, 0.125f * 0.4f},        {0.2f, 2, 40.0f, 0.0f},
        {0.8f, 2, 40.0f, 0.125f * 0.4f}, {0.4f, 1, 40.0f, 0.125f * 0.4f * 0.5f}, {0.2f, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Image<float> tile = flatTile(r, c.level);
        EdgeAwareFilterParams p = params(10.0f, 0.2f);
        ASSERT_TRUE(applyEdgeAwareDetail(p, tile, tile, c.mode, 0, c.strength, 0.0, 1.0));
        EXPECT_NEAR(tile.PixelPtr(9, 9)[1], c.level + c.added, 1e-5f) << c.level << " " << c.mode;
    }
    Image<float> empty = flatTile(IntRect(), 0.0f);
    EdgeAwareFilterParams p = params(10.0f, 0.2f);
    EXPECT_FALSE(applyEdgeAwareDetail(p, empty, empty, 0, 0, 50.0f, 0.0, 1.0));
}

TEST(EdgeAwareFilter, RecordLimits)
{
    const IntRect r(0, 0, 2, 2);
    Image<float> tile = flatTile(r, 0.5f);
    struct Case
    {
        float spatial, range;
        int iterations;
        float spatialOut, rangeOut;
        int iterationsOut;
    };
    const Case cases[]
        = {{500.0f, 0.0f, 0, 200.0f, 0.01f, 1}, {0.0f, 5.0f, 12, 0.1f, 1.0f, 10}, {NAN, NAN, 3, 0.1f, 0.01f, 3}};
    for (const Case& c : cases) {
        EdgeAwareFilterParams p = params(c.spatial, c.range);
        p.iterations = c.iterations;
        ASSERT_TRUE(applyEdgeAwareDetail(p, tile, tile, 0, 0, 10.0f, 0.0, 1.0));
        EXPECT_EQ(p.spatialSigma, c.spatialOut);
        EXPECT_EQ(p.rangeSigma, c.rangeOut);
        EXPECT_EQ(p.iterations, c.iterationsOut);
    }
}

// A unit step between columns 3 and 4. Each pass weighs a sample by the step on its far side,
// so nothing moves left across the edge into column 2, while column 3 (right to left) and
// column 4 (left to right) still take the weight of a flat step from their other neighbour.
TEST(EdgeAwareFilter, StepStopsTheRecursionOnOneSide)
{
    const IntRect r(0, 0, 8, 1);
    SingleChannelImage<float> l(r), h(r), v(r);
    for (int x = 0; x < 8; ++x)
        l.Data()[x] = x <= 3 ? 0.0f : 1.0f;
    EdgeAwareFilterParams p = params(10.0f, 0.2f);
    domainTransformDerivatives(p, l, h, v, 0, 3);
    EXPECT_FLOAT_EQ(h.Data()[3], 51.0f);
    EXPECT_FLOAT_EQ(h.Data()[0], 1.0f);
    EXPECT_FLOAT_EQ(h.Data()[7], h.Data()[6]);
    EXPECT_FLOAT_EQ(v.Data()[3], 1.0f); // one row: compared with itself

    SingleChannelImage<float> s(r);
    std::copy(l.Data(), l.Data() + 8, s.Data());
    domainTransformRecursiveFilter(p, h, v, s, 0, 3);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(s.Data()[x], 0.0f) << x;
    // Column 4 after the left-to-right pass: 1 + w(1) x (0 - 1), w(1) = falloffTable[20].
    const float w = std::exp(-0.14f);
    EXPECT_NEAR(p.falloffTable[20], w, 1e-6f);
    EXPECT_GT(s.Data()[3], 0.0f);
    EXPECT_LT(s.Data()[7], 1.0f);
    EXPECT_GT(s.Data()[4], 1.0f - w - 1e-6f);
}

TEST(EdgeAwareFilter, OneColumnOnlyVertical)
{
    const IntRect r(0, 0, 1, 4);
    SingleChannelImage<float> l(r), h(r), v(r);
    for (int y = 0; y < 4; ++y)
        l.Data()[y] = float(y) * 0.1f;
    EdgeAwareFilterParams p = params(2.0f, 0.5f);
    domainTransformDerivatives(p, l, h, v, 0, 3);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(h.Data()[y], 1.0f);
    EXPECT_FLOAT_EQ(v.Data()[0], 1.0f + 4.0f * 0.1f);
    EXPECT_FLOAT_EQ(v.Data()[3], v.Data()[0]); // last row looks back
}
