#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "GenFilter/filters/WhiteBalanceMatrices.h"
#include "kslib/KSImageBuffer.h"

namespace {

using Matrix = std::vector<float>;

const Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Matrix correction(float t, float n)
{
    Matrix m;
    tempTintCorrectionMatrix(m, t, n);
    return m;
}

Matrix mix(const Matrix& a, const Matrix& b, float towardsB)
{
    Matrix m(9);
    for (size_t i = 0; i < 9; ++i)
        m[i] = a[i] * (1.0f - towardsB) + b[i] * towardsB;
    return m;
}

void expectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance, const char* what)
{
    ASSERT_EQ(actual.size(), 9u) << what;
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " entry " << i;
}

// One row of float RGB pixels.
std::unique_ptr<KSImageBuffer> rowImage(const std::vector<std::array<float, 3>>& pixels)
{
    auto image = std::make_unique<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false),
                                                 IntRect(0, 0, int(pixels.size()), 1), 4, false);
    for (size_t i = 0; i < pixels.size(); ++i)
        std::copy(pixels[i].begin(), pixels[i].end(), reinterpret_cast<float*>(image->PixelAddress(int(i), 0)));
    return image;
}

std::array<float, 3> pixel(const KSImageBuffer& image, int i)
{
    const float* p = reinterpret_cast<const float*>(image.PixelAddress(i, 0));
    return {p[0], p[1], p[2]};
}

std::vector<int> identityTable()
{
    std::vector<int> t(65536);
    for (int i = 0; i < 65536; ++i)
        t[size_t(i)] = i;
    return t;
}

} // namespace

TEST(WhiteBalanceMatrices, TheNineGridMatrices)
{
    struct Case
    {
        float t, n;
        Matrix m;
    };
    const Case cases[] = {
        {0, 0, kIdentity},
        {100, 0, {0.9436f, 0.002675f, 0.005041f, -0.007777f, 0.920358f, -0.017148f, -0.008024f, -0.007878f, 0.960261f}},
        {-100,
         0,
         {0.979142f, 0.036249f, 0.002817f, -0.017287f, 0.920582f, 0.011646f, -0.022652f, -0.026577f, 1.074702f}},
        {0, 100, {0.906594f, -0.000259f, -0.010477f, -0.018567f, 0.939092f, -0.01864f, -0.018131f, -0.000603f, 0.946f}},
        {100,
         100,
         {0.924122f, -0.020445f, 0.00089f, -0.014212f, 0.905768f, -0.006181f, -0.002935f, -0.004765f, 0.971874f}},
        {-100,
         100,
         {0.931122f, -0.00702f, -0.135609f, -0.003962f, 0.954849f, -0.021619f, 0.025545f, -0.005913f, 0.147849f}},
        {0,
         -100,
         {0.939045f, -0.00393f, -0.002836f, -0.000679f, 0.939575f, -0.000982f, -0.002294f, -0.006959f, 0.978312f}},
        {100,
         -100,
         {0.943854f, -0.000975f, -0.002007f, -0.000763f, 0.939464f, -0.000088f, -0.001177f, -0.01071f, 0.980444f}},
        {-100,
         -100,
         {0.941665f, -0.005945f, -0.004806f, 0.000431f, 0.954346f, -0.000472f, -0.005581f, -0.008934f, 0.967088f}},
    };
    for (const Case& c : cases) {
        const Matrix m = correction(c.t, c.n);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(m[i], c.m[i]) << "T " << c.t << " N " << c.n << " entry " << i;
    }
    // The cool, magenta corner keeps its two large blue entries exactly: stored edits rely on that look.
    const Matrix corner = correction(-100, 100);
    EXPECT_EQ(corner[2], -0.135609f);
    EXPECT_EQ(corner[8], 0.147849f);
}

TEST(WhiteBalanceMatrices, Interpolation)
{
    const Matrix warm = correction(100, 0), warmGreen = correction(100, 100);
    expectMatrixNear(correction(50, 0), mix(kIdentity, warm, 0.5f), 1e-7f, "T 50");
    expectMatrixNear(correction(150, 0), warm, 0, "T 150");
    expectMatrixNear(correction(100, 50), mix(warm, warmGreen, 0.5f), 1e-7f, "T 100 N 50");
    const Matrix rowZero = mix(kIdentity, correction(-100, 0), 0.4f);
    const Matrix rowMinus = mix(correction(0, -100), correction(-100, -100), 0.4f);
    expectMatrixNear(correction(-40, -25), mix(rowZero, rowMinus, 0.25f), 1e-6f, "T -40 N -25");
    expectMatrixNear(correction(30, std::numeric_limits<float>::quiet_NaN()), kIdentity, 0, "NaN tint");
    expectMatrixNear(correction(std::numeric_limits<float>::quiet_NaN(), 0), kIdentity, 0, "NaN temperature");

    Matrix grown = {7};
    interpolateMatrix3x3(kIdentity, warm, grown, 0, 100, 25);
    expectMatrixNear(grown, mix(kIdentity, warm, 0.25f), 1e-7f, "grown out");
    Matrix untouched = {7};
    interpolateMatrix3x3(Matrix(8, 1.0f), warm, untouched, 0, 100, 25);
    EXPECT_EQ(untouched, Matrix{7});
}

TEST(WhiteBalanceMatrices, CorrectionFollowsTheWhitePointMatrix)
{
    const Matrix a = {1.2f, 0.1f, -0.05f, 0.02f, 0.9f, 0.03f, 0.0f, -0.1f, 1.4f};
    Matrix out;
    copyCorrectionMatrix(a, out);
    EXPECT_EQ(out, a);
    applyTempTintCorrection(a, out, 0, 0);
    expectMatrixNear(out, a, 0, "identity correction");

    const Matrix w = correction(60, -30);
    applyTempTintCorrection(a, out, 60, -30);
    // A colour goes through A first, then W.
    const float colour[3] = {0.3f, 0.5f, 0.7f};
    for (int r = 0; r < 3; ++r) {
        float viaA[3], expected = 0, actual = 0;
        for (int k = 0; k < 3; ++k)
            viaA[k]
                = a[size_t(3 * k)] * colour[0] + a[size_t(3 * k + 1)] * colour[1] + a[size_t(3 * k + 2)] * colour[2];
        for (int k = 0; k < 3; ++k) {
            expected += w[size_t(3 * r + k)] * viaA[k];
            actual += out[size_t(3 * r + k)] * colour[k];
        }
        EXPECT_NEAR(actual, expected, 1e-6) << r;
    }
    Matrix shortDestination = {1};
    copyCorrectionMatrix(Matrix(8, 2.0f), shortDestination);
    EXPECT_EQ(shortDestination, Matrix{1});
}

TEST(WhiteBalanceMatrices, Vibrance)
{
    const Matrix more
        = {0.982936f, -0.086052f, 0.006068f, -0.008757f, 0.897664f, 0.00902f, 0.019322f, -0.046465f, 0.930682f};
    const Matrix less
        = {0.964399f, -0.140464f, 0.070245f, -0.052547f, 0.910789f, 0.023836f, 0.018607f, -0.104255f, 0.99871f};
    struct Case
    {
        float amount;
        Matrix m;
    };
    const Case cases[] = {{0.5f, mix(kIdentity, more, 0.5f)},
                          {-1, less},
                          {2, more},
                          {0, kIdentity},
                          {std::numeric_limits<float>::quiet_NaN(), kIdentity}};
    for (const Case& c : cases) {
        float out[9];
        vibranceMatrix(out, c.amount);
        expectMatrixNear(Matrix(out, out + 9), c.m, 1e-7f, "vibrance");
    }
}

TEST(ToneTableCorrection, LookupClipAndHighlightRescale)
{
    // A table whose entries differ from their index, so the lookup weights show.
    std::vector<int> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[size_t(i)] = i / 2;
    table[32767] = 1000;
    table[32768] = 3000;
    const std::vector<float> levels = {0.8f, 0.8f, 0.8f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto image = rowImage({{0.5f, 1.0f, 0.0f}, {nan, 7.0f, -1.0f}});
    applyToneTableCorrection(*image, kIdentity, levels, table, true);
    EXPECT_NEAR(pixel(*image, 0)[0], 2000.0f / 65535.0f, 1e-7); // entries 32767 and 32768 half each
    EXPECT_NEAR(pixel(*image, 0)[1], 32767.0f / 65535.0f, 1e-7); // entry 65535 alone
    // NaN and values outside 0..1 read the table's ends.
    EXPECT_EQ(pixel(*image, 1)[0], 0.0f);
    EXPECT_NEAR(pixel(*image, 1)[1], 32767.0f / 65535.0f, 1e-7);
    EXPECT_EQ(pixel(*image, 1)[2], 0.0f);

    const std::vector<int> identity = identityTable();
    const Matrix m = {0.9f, 0.1f, 0.0f, 0.0f, 1.0f, 0.0f, -0.2f, 0.0f, 1.1f};
    auto pixels = rowImage({{0.4f, 0.3f, 0.1f}, {1.0f, 0.5f, 0.25f}});
    // The second pixel lies above a level of 0.5 in red: clipped, then scaled back to the
    // unclipped luminance.
    const std::vector<float> lowRed = {0.5f, 1.0f, 1.0f};
    applyToneTableCorrection(*pixels, m, lowRed, identity, false);
    const auto p0 = pixel(*pixels, 0), p1 = pixel(*pixels, 1);
    EXPECT_NEAR(p0[0], 0.39f, 2e-6);
    EXPECT_NEAR(p0[1], 0.3f, 2e-6);
    EXPECT_NEAR(p0[2], 0.03f, 2e-6);
    const float c0 = 0.9f * 0.5f + 0.1f * 0.5f, c1 = 0.5f, c2 = -0.2f * 0.5f + 1.1f * 0.25f;
    const float lout = 0.3f * c0 + 0.6f * c1 + 0.1f * c2;
    const float lin = (0.3f * 0.9f - 0.02f) * 1.0f + (0.03f + 0.6f) * 0.5f + 0.11f * 0.25f;
    EXPECT_NEAR(p1[0], c0 * lin / lout, 2e-6);
    EXPECT_NEAR(p1[1], c1 * lin / lout, 2e-6);
    EXPECT_NEAR(p1[2], c2 * lin / lout, 2e-6);
}

TEST(ToneTableCorrection, ZeroLuminanceKeepsTheClampedResult)
{
    const std::vector<int> identity = identityTable();
    // Red above its level: the unclipped luminance is 0.09, but the clipped result floors to
    // black, which no factor can bring back.
    const Matrix m = {1, -1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<float> levels = {0.5f, 1.0f, 1.0f};
    auto image = rowImage({{0.9f, 0.6f, 0.0f}});
    applyToneTableCorrection(*image, m, levels, identity, false);
    EXPECT_EQ(pixel(*image, 0), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));

    // Too short a matrix, levels or table leaves the pixels alone.
    auto untouched = rowImage({{0.9f, 0.2f, 0.3f}});
    applyToneTableCorrection(*untouched, Matrix(8, 1.0f), levels, identity, false);
    applyToneTableCorrection(*untouched, kIdentity, {1.0f, 1.0f}, identity, false);
    applyToneTableCorrection(*untouched, kIdentity, levels, std::vector<int>(100, 0), false);
    EXPECT_EQ(pixel(*untouched, 0), (std::array<float, 3>{0.9f, 0.2f, 0.3f}));
}
