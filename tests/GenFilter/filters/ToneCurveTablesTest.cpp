#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "GenFilter/filters/ToneGainKernels.h"
#include "GenFilter/filters/ToneTables.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kN = 65536;

std::vector<int> identityCurve()
{
    std::vector<int> c(kN);
    for (int i = 0; i < kN; ++i)
        c[size_t(i)] = i;
    return c;
}

// A small float RGB image holding the given pixels in one row.
std::unique_ptr<KSImageBuffer> rowImage(const std::vector<std::array<float, 3>>& pixels)
{
    auto image = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false),
                                                 IntRect(2, 5, 2 + int(pixels.size()), 6), 4, false);
    for (size_t i = 0; i < pixels.size(); ++i)
        std::copy(pixels[i].begin(), pixels[i].end(), reinterpret_cast<float*>(image->PixelAddress(2 + int(i), 5)));
    return image;
}

std::array<float, 3> pixel(const KSImageBuffer& image, int i)
{
    const float* p = reinterpret_cast<const float*>(image.PixelAddress(image.bounds.left + i, image.bounds.top));
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(ToneCurve16, LinearToneEncoding)
{
    struct Case
    {
        float x, e;
    };
    const Case cases[] = {{-1.0f, 0.0f},     {0.0f, 0.0f},       {0.18f, 0.392358f}, {0.196078f, 0.419608f},
                          {0.5f, 0.812211f}, {1.0f, 0.9999987f}, {1.5f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(linearToneEncoding(c.x), c.e, 1e-6) << c.x;
}

TEST(ToneCurve16, ComposeIdentityCurveGivesTheEncoding)
{
    std::vector<float> lower(kN, 1.0f), upper(kN, 1.0f);
    const std::vector<int> curve = identityCurve();
    ToneGainKernels::composeToneCurve16(lower.data(), upper.data(), kN, curve.data());
    EXPECT_EQ(lower[0], 1.0f);
    const int i = 6554; // nearest x = 0.1
    const float x = float(i) / 65535.0f;
    EXPECT_NEAR(lower[size_t(i)], linearToneEncoding(x) / x, 1e-4);
    EXPECT_NEAR(lower[size_t(i)], 2.0237f, 1e-3);
    EXPECT_NEAR(upper[0], 0.9999987f, 1e-6);
}

TEST(ToneCurve16, ComposeInverseTableKeepsTheIdentity)
{
    std::shared_ptr<const std::vector<int>> forward, inverse;
    buildToneTables(forward, inverse);
    std::vector<float> lower(kN, 1.0f), upper(kN, 1.0f);
    ToneGainKernels::composeToneCurve16(lower.data(), upper.data(), kN, inverse->data());
    for (int i = 64; i < kN; i += 97) {
        const float x = float(i) / 65535.0f;
        EXPECT_NEAR(x * lower[size_t(i)], x, 3e-5) << i;
    }
}

TEST(ToneCurve16, ApplyCurveToPixels)
{
    const std::vector<int> identity = identityCurve();
    std::vector<int> doubling(kN);
    for (int i = 0; i < kN; ++i)
        doubling[size_t(i)] = std::min(65535, 2 * i);
    struct Case
    {
        const std::vector<int>* curve;
        float in[3], out[3];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {&identity, {1.5f, -0.2f, 0.3f}, {1.0f, 0.0f, 0.3f}},
        {&identity, {nan, 0.5f, 0.25f}, {0.0f, 0.5f, 0.25f}}, // NaN counts as 0
        {&doubling, {0.8f, 0.4f, 0.0f}, {1.0f, 0.5f, 0.0f}}, // the median keeps its place
        {&doubling, {0.3f, 0.3f, 0.3f}, {0.6f, 0.6f, 0.6f}}, // grey stays grey
    };
    for (const Case& c : cases) {
        float r = c.in[0], g = c.in[1], b = c.in[2];
        ToneGainKernels::applyToneCurve16(&r, &g, &b, 1, c.curve->data(), kN);
        EXPECT_NEAR(r, c.out[0], 2e-5);
        EXPECT_NEAR(g, c.out[1], 2e-5);
        EXPECT_NEAR(b, c.out[2], 2e-5);
    }
}

TEST(ToneKernelForms, ImageFormsWorkOnInterleavedPixels)
{
    std::vector<float> doubled(101), ones(101, 1.0f);
    for (int i = 0; i < 101; ++i)
        doubled[size_t(i)] = std::min(1.0f, 2.0f * float(i) / 100.0f);
    auto image = rowImage({{0.4f, 0.2f, 0.0f}, {0.1f, 0.1f, 0.1f}});
    ToneGainKernels::applyToneCurveToImage(*image, doubled.data(), 101);
    EXPECT_NEAR(pixel(*image, 0)[0], 0.8f, 1e-6);
    EXPECT_NEAR(pixel(*image, 0)[1], 0.4f, 1e-6);
    EXPECT_NEAR(pixel(*image, 1)[2], 0.2f, 1e-6);

    // The gain form limits its inputs to the table's 0..1 (NaN to 0) before reading it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto wild = rowImage({{1.5f, 0.5f, 0.2f}, {nan, -3.0f, 0.25f}});
    ToneGainKernels::applyToneGainToImage(*wild, ones.data(), 101);
    const auto a = pixel(*wild, 0), b = pixel(*wild, 1);
    EXPECT_NEAR(a[0], 1.0f, 1e-6);
    EXPECT_NEAR(a[1], 0.5f, 1e-6);
    EXPECT_NEAR(a[2], 0.2f, 1e-6);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[1], 0.0f);
    EXPECT_NEAR(b[2], 0.25f, 1e-6);
}

TEST(ToneKernelForms, PiecewiseHighlightsAndPowerToeShadows)
{
    const int n = 101;
    // The positive piecewise highlights equal the main form where the exponent's level is in range.
    std::vector<float> a(n, 1.0f), au(n, 1.0f), b(n, 1.0f), bu(n, 1.0f);
    ToneGainKernels::multiplyHighlightsPiecewise(a.data(), au.data(), n, 70, 0.98f, 0.5f, 0.7f);
    ToneGainKernels::multiplyHighlights(b.data(), bu.data(), n, 70, 0.98f, 0.5f, 0.7f);
    EXPECT_EQ(a, b);

    // Negative: 0.8 x up to the first joint, the knee value at L1 and a straight line above.
    std::vector<float> lo(n, 1.0f), up(n, 1.0f);
    ToneGainKernels::multiplyHighlightsPiecewise(lo.data(), up.data(), n, -100, 0.9f, 0.4f, 0.6f);
    EXPECT_NEAR(0.3f * lo[30], 0.24f, 1e-6);
    EXPECT_NEAR(0.9f * lo[90], 0.9f * 0.8f + 0.2f, 1e-6); // Kn = L1 * 0.8 + (L3 - 0.2)

    // The power toe reaches 1.1 * Lb at Lb; the negative side is the main form's.
    std::vector<float> toe(n, 1.0f), unused(n, 1.0f);
    ToneGainKernels::multiplyShadowsPowerToe(toe.data(), unused.data(), n, 100, 0.0f, 0.1f, 0.3f, 0.7f);
    EXPECT_NEAR(0.3f * toe[30], 0.33f, 1e-5);
    std::vector<float> p(n, 1.0f), q(n, 1.0f);
    ToneGainKernels::multiplyShadowsPowerToe(p.data(), unused.data(), n, -40, 0.0f, 0.3f, 0.5f, 0.7f);
    ToneGainKernels::multiplyShadows(q.data(), unused.data(), n, -40, 0.3f, 0.5f, 0.7f);
    EXPECT_EQ(p, q);
    EXPECT_TRUE(std::all_of(unused.begin(), unused.end(), [](float g) { return g == 1.0f; }));
}

TEST(ToneKernelForms, KneeAndToeTables)
{
    const int n = 101;
    std::vector<float> lower(n), upper(n);
    ToneGainKernels::fillKneeGainTables(lower.data(), upper.data(), n, 0.2f, 2.0f);
    EXPECT_EQ(lower[10], 1.0f);
    EXPECT_NEAR(0.6f * lower[60], 0.3f, 1e-6);
    EXPECT_NEAR(0.4f * lower[40], 0.25f, 1e-6); // half-way along the line from (0.2, 0.2)
    EXPECT_EQ(lower[80], 0.5f);
    EXPECT_EQ(upper[50], 0.5f);
    ToneGainKernels::fillKneeGainTables(lower.data(), upper.data(), n, 0.0f, 2.0f);
    EXPECT_EQ(lower[0], 1.0f);
    EXPECT_NEAR(lower[100], 1.0f - 1.04500008f * std::pow(0.5f, 1.91387546f), 1e-6);
    EXPECT_NEAR(upper[100], 1.0f - 1.04500008f / 2.0f, 1e-6);

    // The toe is judged at entry 1162: a shorter table is left alone, not read past its end.
    std::vector<float> shortLower(1000, 0.0f), shortUpper(1000, 0.0f);
    ToneGainKernels::fillToeTables(shortLower.data(), shortUpper.data(), 1000);
    EXPECT_TRUE(std::all_of(shortLower.begin(), shortLower.end(), [](float g) { return g == 0.0f; }));

    std::vector<float> high(kN, 0.2f), highUpper(kN, 7.0f);
    ToneGainKernels::fillToeTables(high.data(), highUpper.data(), kN);
    EXPECT_EQ(highUpper[0], 7.0f);

    std::vector<float> low(kN, 0.1f), lowUpper(kN, 7.0f);
    ToneGainKernels::fillToeTables(low.data(), lowUpper.data(), kN);
    EXPECT_NEAR(low[0], 0.18f, 1e-6);
    EXPECT_EQ(lowUpper[0], low[0]);
    EXPECT_NEAR(low[kN - 1], 0.1f, 1e-6);
    EXPECT_NEAR(low[32768], (1.0f - 32768.0f / 65535.0f) * 0.0532200001f + 0.1f, 1e-6);
}
