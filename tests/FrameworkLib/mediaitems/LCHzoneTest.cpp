#include <gtest/gtest.h>

#include "FrameworkLib/color/ColorSpaceConversion.h"
#include "FrameworkLib/mediaitems/LCHzone.h"
#include "kslib/KSImageBuffer.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

std::shared_ptr<KSImageBuffer> proPhotoImage(const IntRect& bounds, unsigned seed)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 bounds, 4, false);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int y = bounds.top; y < bounds.bottom; ++y) {
        auto* p = reinterpret_cast<float*>(image->PixelAddress(bounds.left, y));
        for (int i = 0; i < bounds.Width() * 3; ++i)
            p[i] = unit(random);
    }
    return image;
}

float lchOf(const float rgb[3], int k)
{
    float lch[3];
    ColorSpaceConversion::instance().proPhotoToLchRow(rgb, lch, 1, false);
    return lch[k];
}

LCHpod huePod()
{
    LCHpod pod;
    pod.hue.setPoints(0.5f, 1.0f, 2.0f, 2.6f);
    pod.sat.setPoints(0.02f, 0.1f, 0.7f, 0.77f);
    return pod;
}

bool samePixels(const KSImageBuffer& a, const KSImageBuffer& b, const IntRect& r)
{
    for (int y = r.top; y < r.bottom; ++y)
        if (std::memcmp(a.PixelAddress(r.left, y), b.PixelAddress(r.left, y), size_t(r.Width()) * 4) != 0)
            return false;
    return true;
}

} // namespace

TEST(LCHzone, SensitivitySetsThePrefilter)
{
    struct Case
    {
        float sensitivity;
        bool on;
        int window;
        float sigma;
        int windowUsed;
    } cases[] = {
        {0.0f, false, 3, 0.01f, 3}, {0.05f, false, 3, 0.0109500f, 3}, {0.1f, true, 3, 0.01190f, 3},
        {5.0f, true, 8, 0.105f, 9}, {10.0f, true, 13, 0.2f, 13},
    };
    const auto image = proPhotoImage(IntRect(0, 0, 4, 3), 1);
    for (const Case& c : cases) {
        LCHzone zone(huePod());
        zone.setSensitivity(c.sensitivity);
        EXPECT_EQ(zone.prefilterEnabled, c.on) << c.sensitivity;
        EXPECT_EQ(zone.windowSize, c.window) << c.sensitivity;
        EXPECT_NEAR(zone.filterSigma, c.sigma, 1e-6) << c.sensitivity;
        ASSERT_TRUE(zone.computeMask(*image, image->bounds)) << c.sensitivity;
        EXPECT_EQ(zone.windowSize, c.windowUsed) << c.sensitivity;
    }
}

TEST(LCHzone, MaskHoldsTheWeightOfEachPixel)
{
    LCHzone unrestricted{LCHpod()};
    const auto image = proPhotoImage(IntRect(10, 20, 16, 24), 2);
    EXPECT_FALSE(unrestricted.computeMask(*image, image->bounds));
    EXPECT_EQ(unrestricted.weight(0.5f, 0.3f, 4.0f), 1.0f);

    LCHzone zone(huePod());
    const IntRect rect(11, 21, 14, 23);
    const auto mask = zone.computeMask(*image, rect);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->bounds, rect);
    EXPECT_EQ(mask->organization.channelCount, 1);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const auto* rgb = reinterpret_cast<const float*>(image->PixelAddress(x, y));
            const float expected = zone.hue.hueWeight(lchOf(rgb, 2)) * zone.sat.weight(false, lchOf(rgb, 1));
            EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(mask->PixelAddress(x, y)), expected) << x << "," << y;
        }

    // Lightness only: nothing outside the curve's outer points.
    LCHpod lightness;
    lightness.lum.setPoints(0.4f, 0.5f, 0.6f, 0.7f);
    LCHzone band(lightness);
    const auto greys = proPhotoImage(IntRect(0, 0, 11, 1), 3);
    for (int x = 0; x <= 10; ++x) {
        auto* p = reinterpret_cast<float*>(greys->PixelAddress(x, 0));
        p[0] = p[1] = p[2] = float(x) / 10.0f;
    }
    const auto bandMask = band.computeMask(*greys, greys->bounds);
    ASSERT_TRUE(bandMask);
    for (int x = 0; x <= 10; ++x) {
        const float l = lchOf(reinterpret_cast<const float*>(greys->PixelAddress(x, 0)), 0);
        const float m = *reinterpret_cast<const float*>(bandMask->PixelAddress(x, 0));
        if (l <= 0.4f || l >= 0.7f) {
            EXPECT_EQ(m, 0.0f) << l;
        } else {
            EXPECT_GT(m, 0.0f) << l;
        }
    }
}

TEST(LCHzone, TablesFollowTheCurves)
{
    LCHzone zone(huePod());
    zone.buildTables();
    ASSERT_TRUE(zone.hasTables());
    for (float h = 0.0f; h < 6.28f; h += 0.0137f)
        EXPECT_NEAR(zone.hueWeight(h), zone.hue.hueWeight(h), 2e-3) << h;
    EXPECT_NEAR(zone.hueWeight(6.2831855f), zone.hueTable.values[4095], 1e-4);
    EXPECT_NEAR(zone.weight(0.5f, 0.3f, 1.5f), zone.hue.hueWeight(1.5f) * zone.sat.weight(false, 0.3f), 1e-4);
    zone.releaseTables();
    EXPECT_FALSE(zone.hasTables());
    EXPECT_EQ(zone.weight(0.5f, 0.3f, 0.2f), 0.0f);
}

// Tables extrapolate past chroma 0.7 and read no index below 0: weights stay in [0, 1].
TEST(LCHzone, WeightsStayWithinZeroAndOne)
{
    LCHpod rising;
    rising.sat.setPoints(0.2f, 0.75f, 0.76f, 0.77f);
    for (bool tables : {false, true}) {
        LCHzone zone(rising);
        if (tables)
            zone.buildTables();
        // expected: from the curves, from the tables; -1 checks the range only.
        struct Case
        {
            float l, c, h, curves, table;
        } cases[] = {
            {0.5f, 0.9f, 1.0f, 1.0f, 1.0f},     {0.5f, -0.5f, 1.0f, 0.0f, 0.0f}, {NAN, 0.5f, 1.0f, 0.0f, 0.0f},
            {0.5f, NAN, 1.0f, 0.0f, 0.0f},      {0.5f, 0.5f, NAN, 0.0f, 0.0f},   {-3.0f, 0.5f, -1.0f, -1.0f, -1.0f},
            {0.5f, 0.475f, 3.0f, 0.55f, 0.55f},
        };
        for (const Case& c : cases) {
            const float w = zone.weight(c.l, c.c, c.h);
            EXPECT_GE(w, 0.0f) << c.c << " tables " << tables;
            EXPECT_LE(w, 1.0f) << c.c << " tables " << tables;
            const float expected = tables ? c.table : c.curves;
            if (expected >= 0.0f) {
                EXPECT_NEAR(w, expected, 1e-3) << c.l << " " << c.c << " " << c.h << " tables " << tables;
            }
        }
    }
}

// Each strip reads the pixels around it, so strips put together give the whole mask.
TEST(LCHzone, StripsMatchTheWholeMask)
{
    const auto image = proPhotoImage(IntRect(0, 0, 37, 29), 4);
    for (float sensitivity : {0.0f, 10.0f}) {
        LCHzone whole(huePod());
        whole.setSensitivity(sensitivity);
        const auto reference = whole.computeMask(*image, image->bounds);
        ASSERT_TRUE(reference);
        for (int strips : {1, 3, 8}) {
            for (int i = 0; i < strips; ++i) {
                const IntRect strip(0, 29 * i / strips, 37, 29 * (i + 1) / strips);
                LCHzone zone(huePod());
                zone.setSensitivity(sensitivity);
                const auto part = zone.computeMask(*image, strip);
                ASSERT_TRUE(part);
                EXPECT_TRUE(samePixels(*part, *reference, strip))
                    << "sensitivity " << sensitivity << ", strip " << i << " of " << strips;
            }
        }
    }
}
