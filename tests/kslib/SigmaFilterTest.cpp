#include <gtest/gtest.h>

#include "kslib/KSImageBuffer.h"
#include "kslib/SigmaFilter.h"

#include <cstdint>

namespace {

KSImageBuffer floatRow(std::initializer_list<float> values)
{
    KSImageBuffer image(PixelOrganization(), IntRect(0, 0, int(values.size()), 1), 4, false);
    int x = 0;
    for (float v : values)
        *reinterpret_cast<float*>(image.PixelAddress(x++, 0)) = v;
    return image;
}

float at(const KSImageBuffer& image, int x)
{
    return *reinterpret_cast<const float*>(image.PixelAddress(x, 0));
}

} // namespace

TEST(SigmaFilter, AveragesOnlyTheCloseSamples)
{
    const KSImageBuffer source = floatRow({0.0f, 0.1f, 1.0f, 0.9f, 0.95f});
    struct Case
    {
        int passes;
        float expected[5];
    } cases[] = {
        {0, {0.0f, 0.1f, 1.0f, 0.9f, 0.95f}},
        // Reach 0.2: the edge between 0.1 and 1.0 is kept.
        {1, {0.05f, 0.05f, 0.95f, 0.95f, 0.925f}},
        {2, {0.05f, 0.05f, 0.95f, 0.95f, 0.925f}},
    };
    for (const Case& c : cases) {
        KSImageBuffer out(PixelOrganization(), source.bounds, 4, false);
        ASSERT_TRUE(applySigmaFilter(source, out, 3, c.passes, 0.1f, 0.1f, 0.1f));
        for (int x = 0; x < 5; ++x)
            EXPECT_NEAR(at(out, x), c.expected[x], 1e-6) << "passes " << c.passes << " x " << x;
    }

    // Only the destination's rectangle is written, from the source around it.
    KSImageBuffer right(PixelOrganization(), IntRect(2, 0, 3, 1), 4, false);
    ASSERT_TRUE(applySigmaFilter(source, right, 3, 1, 0.1f, 0.1f, 0.1f));
    EXPECT_NEAR(at(right, 2), 0.95f, 1e-6);
}

TEST(SigmaFilter, IntegerSamplesUseFractionsOfFullScale)
{
    KSImageBuffer source(PixelOrganization(ColorModelRGB, 3, true), IntRect(0, 0, 2, 1), 1, false);
    const uint8_t pixels[8] = {100, 0, 0, 7, 110, 200, 0, 9};
    for (int i = 0; i < 8; ++i)
        source.PixelAddress(0, 0)[i] = pixels[i];
    KSImageBuffer out(source.organization, source.bounds, 1, false);
    // Reach 2 x 0.05 x 255 = 25.5: red averages, green does not; opacity is copied.
    ASSERT_TRUE(applySigmaFilter(source, out, 3, 1, 0.05f, 0.05f, 0.05f));
    const uint8_t expected[8] = {105, 0, 0, 7, 105, 200, 0, 9};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out.PixelAddress(0, 0)[i], expected[i]) << i;
}

TEST(SigmaFilter, Refusals)
{
    KSImageBuffer source = floatRow({0.0f, 1.0f});
    EXPECT_FALSE(applySigmaFilter(source, source, 3, 1, 0.1f, 0.1f, 0.1f));
    KSImageBuffer wide(PixelOrganization(), source.bounds, 8, false);
    KSImageBuffer wideOut(PixelOrganization(), source.bounds, 8, false);
    EXPECT_FALSE(applySigmaFilter(wide, wideOut, 3, 1, 0.1f, 0.1f, 0.1f));
    KSImageBuffer bytes(PixelOrganization(), source.bounds, 1, false);
    EXPECT_FALSE(applySigmaFilter(source, bytes, 3, 1, 0.1f, 0.1f, 0.1f));
    KSImageBuffer out(PixelOrganization(), source.bounds, 4, false);
    EXPECT_FALSE(applySigmaFilter(source, out, 4, 1, 0.1f, 0.1f, 0.1f));
}
