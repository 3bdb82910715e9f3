#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GenFilter/filters/SmoothingKernels.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/RandomGenerator.h"

TEST(SmoothingKernels, ExpDecayTable)
{
    std::vector<float> table(5, -1.0f);
    fillExpDecayTable(table.data(), 5, 0.0f);
    EXPECT_EQ(table, std::vector<float>(5, 1.0f));
    fillExpDecayTable(table.data(), 5, 2.0f);
    EXPECT_FLOAT_EQ(table[4], std::exp(-2.0f));
    EXPECT_FLOAT_EQ(table[2], std::exp(-1.0f));
    fillExpDecayTable(table.data(), 0, 2.0f);
    EXPECT_FLOAT_EQ(table[4], std::exp(-2.0f));
}

TEST(SmoothingKernels, IteratedRangeFilter)
{
    const int w = 5, h = 5;
    const std::vector<float> constant(25, 0.4f);
    std::vector<float> out(25);
    iteratedRangeFilterLum(constant.data(), out.data(), w, h, 3, 50.0f);
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 0.4f);

    std::vector<float> spot(25, 0.0f);
    spot[12] = 1.0f;
    const std::vector<float> input = spot;
    iteratedRangeFilterLum(spot.data(), out.data(), w, h, 1, 100.0f);
    EXPECT_NEAR(out[12], 1.0f / (1.0f + 8.0f * std::exp(-1.0f)), 1e-6f);
    EXPECT_NEAR(out[12], 0.253f, 1e-3f);
    EXPECT_EQ(spot, input);

    std::vector<float> colour(75, 0.0f), colourOut(75);
    for (int k = 0; k < 3; ++k)
        colour[size_t(36 + k)] = 1.0f;
    iteratedRangeFilterColor(colour.data(), colourOut.data(), w, h, 1, 100.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(colourOut[36 + 2], 1.0f / (1.0f + 8.0f * std::exp(-1.0f)), 1e-6f);
}

TEST(SmoothingKernels, LocalContrastBoost)
{
    KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 6, 6), 4, false);
    auto fill = [&](float y) {
        for (int py = 0; py < 6; ++py)
            for (int px = 0; px < 6; ++px) {
                float* p = reinterpret_cast<float*>(image.PixelAddress(px, py));
                p[0] = y;
                p[1] = 0.1f;
                p[2] = -0.1f;
            }
    };
    fill(0.5f);
    boostLocalContrast(image, 80.0f);
    const float* p = reinterpret_cast<const float*>(image.PixelAddress(3, 3));
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[1], 0.1f, 1e-6f);
    fill(1.0f);
    boostLocalContrast(image, 100.0f);
    EXPECT_NEAR(p[0], 1.1f, 1e-5f);
    EXPECT_NEAR(p[1], 0.11f, 1e-6f);
    EXPECT_NEAR(p[2], -0.11f, 1e-6f);
}

TEST(SmoothingKernels, NonLocalFilterKeepsConstantsAndSmoothsNoise)
{
    const int w = 24, h = 20;
    const std::vector<float> constant(size_t(w * h), 0.3f);
    std::vector<float> out(size_t(w * h));
    nonLocalFilterLum(constant.data(), out.data(), constant.data(), w, h, 2.0f, 0.1f, 1, 3);
    for (float v : out)
        EXPECT_NEAR(v, 0.3f, 1e-5f);

    RandomGenerator random(3);
    std::vector<float> noisy(size_t(w * h));
    for (float& v : noisy)
        v = 0.5f + random.nextFloatInRange(-0.05f, 0.05f);
    nonLocalFilterLum(noisy.data(), out.data(), noisy.data(), w, h, 2.0f, 0.2f, 1, 3);
    auto spread = [](const std::vector<float>& v) {
        double sum = 0, squares = 0;
        for (float x : v) {
            sum += x;
            squares += double(x) * x;
        }
        const double mean = sum / double(v.size());
        return squares / double(v.size()) - mean * mean;
    };
    EXPECT_LT(spread(out), 0.5 * spread(noisy));

    // The colour form over two images of equal size; a guide of another size does nothing.
    KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, w, h), 4, false);
    KSImageBuffer other(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, w, h + 1), 4, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                reinterpret_cast<float*>(image.PixelAddress(x, y))[k] = noisy[size_t(y * w + x)];
    nonLocalFilterColor(image, other, 1, 3, 2.0f, 0.2f);
    EXPECT_EQ(reinterpret_cast<float*>(image.PixelAddress(5, 5))[0], noisy[size_t(5 * w + 5)]);
    nonLocalFilterColor(image, image, 1, 3, 2.0f, 0.2f);
    EXPECT_NEAR(reinterpret_cast<float*>(image.PixelAddress(5, 5))[1], out[size_t(5 * w + 5)], 1e-4f);
}
