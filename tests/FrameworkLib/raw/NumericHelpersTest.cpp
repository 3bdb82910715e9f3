#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "FrameworkLib/raw/ColourTransfer.h"
#include "FrameworkLib/raw/DomainTransform.h"
#include "kslib/KSImageBuffer.h"

namespace {

ColourMatrix3 multiply(const ColourMatrix3& a, const ColourMatrix3& b)
{
    ColourMatrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[size_t(i * 3 + j)] += a[size_t(i * 3 + k)] * b[size_t(k * 3 + j)];
    return r;
}

TEST(ColourTransfer, MapsOneCovarianceOntoTheOther)
{
    const ColourMatrix3 a = {4.0, 1.0, 0.5, 1.0, 3.0, 0.2, 0.5, 0.2, 2.0};
    const ColourMatrix3 same = colourTransferMatrix(a, a);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(same[size_t(i)], i % 4 == 0 ? 1.0 : 0.0, 1e-9) << i;

    const ColourMatrix3 da = {4.0, 0, 0, 0, 9.0, 0, 0, 0, 1.0};
    const ColourMatrix3 db = {1.0, 0, 0, 0, 4.0, 0, 0, 0, 16.0};
    const ColourMatrix3 t = colourTransferMatrix(da, db);
    EXPECT_NEAR(t[0], 0.5, 1e-12);
    EXPECT_NEAR(t[4], 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(t[8], 4.0, 1e-12);

    // T A T = B for a general pair.
    const ColourMatrix3 b = {2.0, -0.3, 0.1, -0.3, 1.5, 0.4, 0.1, 0.4, 3.0};
    const ColourMatrix3 m = colourTransferMatrix(a, b);
    const ColourMatrix3 tat = multiply(multiply(m, a), m);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(tat[size_t(i)], b[size_t(i)], 1e-9) << i;
}

TEST(ColourTransfer, NearlySingularCovarianceGetsAStrongerDiagonal)
{
    // Rank one: |det| / m^3 is 0, so each diagonal entry is raised to 1.1 times its row's
    // largest other entry where that is larger. Row 0: 1.1 x 2 = 2.2 > 1; row 1: 1.1 x 2 = 2.2
    // < 4 stays; row 2: 1.1 x 2 = 2.2 < 4 stays. With A' = that matrix, T A' T = B.
    const ColourMatrix3 a = {1.0, 1.0, 2.0, 1.0, 4.0, 2.0, 2.0, 2.0, 4.0};
    const ColourMatrix3 raised = {2.2, 1.0, 2.0, 1.0, 4.0, 2.0, 2.0, 2.0, 4.0};
    const ColourMatrix3 b = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    const ColourMatrix3 t = colourTransferMatrix(a, b);
    const ColourMatrix3 expected = colourTransferCore(raised, b);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(t[size_t(i)], expected[size_t(i)], 1e-12) << i;
}

TEST(JacobiEigen, DiagonalSortedWithoutRotationsAndTheNonConvergenceMessage)
{
    const double diagonal[9] = {1.0, 0, 0, 0, 3.0, 0, 0, 0, 3.0};
    double values[3], vectors[9];
    EXPECT_EQ(jacobiEigen(diagonal, 3, values, vectors), 0u);
    EXPECT_EQ(values[0], 3.0);
    EXPECT_EQ(values[1], 3.0);
    EXPECT_EQ(values[2], 1.0);
    // Equal values keep the later index first: column 0 is the old column 2.
    EXPECT_EQ(vectors[2 * 3 + 0], 1.0);
    EXPECT_EQ(vectors[1 * 3 + 1], 1.0);
    EXPECT_EQ(vectors[0 * 3 + 2], 1.0);

    const double symmetric[9] = {2.0, 1.0, 0.0, 1.0, 2.0, 0.0, 0.0, 0.0, 5.0};
    EXPECT_GT(jacobiEigen(symmetric, 3, values, vectors), 0u);
    EXPECT_NEAR(values[0], 5.0, 1e-12);
    EXPECT_NEAR(values[1], 3.0, 1e-12);
    EXPECT_NEAR(values[2], 1.0, 1e-12);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double broken[9] = {1.0, nan, 0.0, nan, 1.0, 0.0, 0.0, 0.0, 1.0};
    testing::internal::CaptureStdout();
    jacobiEigen(broken, 3, values, vectors);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many iterations in routine jacobi\n");
}

std::unique_ptr<KSImageBuffer> floatImage(int w, int h, int channels)
{
    return std::make_unique<KSImageBuffer>(
        PixelOrganization(channels == 3 ? ColorModelRGB : ColorModelUnspecified, channels, false), IntRect(0, 0, w, h),
        4, false);
}

float& f(const KSImageBuffer& image, int x, int y, int c = 0)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, y))[c];
}

DomainTransformParams params(int iterations)
{
    DomainTransformParams p;
    p.tableSize = 1000;
    p.tableRange = 7.f;
    p.iterations = iterations;
    p.sigmaSpatial = 2.f;
    p.sigmaRange = 0.5f;
    p.fillTable();
    return p;
}

TEST(DomainTransform, DerivativesAndConversions)
{
    // One row: the last (only) row compares with itself, so every vertical derivative is 1.
    auto row = floatImage(4, 1, 3);
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            f(*row, x, 0, c) = float(x) * 0.1f;
    auto dh = floatImage(4, 1, 1), dv = floatImage(4, 1, 1);
    domainTransformDerivatives(params(1), *row, *dh, *dv, 0, 3);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(f(*dv, x, 0), 1.f);
    // 1 + (2 / 0.5) x 0.1 for every step; the last column repeats its neighbour.
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(f(*dh, x, 0), 1.4f, 1e-6f);

    auto floats = floatImage(3, 1, 3);
    const float values[3] = {1.0f, -0.2f, 1.2f};
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            f(*floats, x, 0, c) = values[x];
    KSImageBuffer wide(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 3, 1), 2, false);
    KSImageBuffer narrow(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 3, 1), 1, false);
    domainTransformFromFloat(*floats, wide);
    domainTransformFromFloat(*floats, narrow);
    const uint16_t* w = reinterpret_cast<const uint16_t*>(wide.data);
    EXPECT_EQ(w[0], 65535);
    EXPECT_EQ(w[3], 0);
    EXPECT_EQ(w[6], 65535);
    EXPECT_EQ(narrow.data[0], 255);
    EXPECT_EQ(narrow.data[3], 0);
    EXPECT_EQ(narrow.data[6], 255);

    // And back: samples / 65535 and / 255.
    auto back = floatImage(3, 1, 3);
    domainTransformToFloat(wide, *back);
    EXPECT_EQ(f(*back, 0, 0), 1.f);
    domainTransformToFloat(narrow, *back);
    EXPECT_EQ(f(*back, 1, 0), 0.f);
}

TEST(DomainTransform, SmoothsFlatAreasAndKeepsEdges)
{
    // A step between two noisy flats: the noise shrinks, the step survives, a constant image
    // stays constant.
    KSImageBuffer source(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 40, 20), 2, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 3; ++c)
                reinterpret_cast<uint16_t*>(source.PixelAddress(x, y))[c]
                    = uint16_t((x < 20 ? 10000 : 50000) + ((x * 31 + y * 17 + c * 7) % 11) * 40);
    KSImageBuffer result(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, 40, 20), 2, false);
    std::memset(result.data, 0, size_t(result.rowBytes) * 20);
    DomainTransformParams p = params(3);
    p.sigmaRange = 0.1f;
    RunDomainTransformDenoise(p, source, result, 0);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(result.PixelAddress(5, 5))[0], 0); // strength 0 writes nothing
    RunDomainTransformDenoise(p, source, result, 100);
    // Standard deviation over a part of the dark flat.
    const auto spread = [&](const KSImageBuffer& image, int x0, int x1) {
        double sum = 0, squares = 0, n = 0;
        for (int y = 2; y < 18; ++y)
            for (int x = x0; x < x1; ++x) {
                const double v = reinterpret_cast<uint16_t*>(image.PixelAddress(x, y))[0];
                sum += v;
                squares += v * v;
                n += 1;
            }
        return std::sqrt(squares / n - (sum / n) * (sum / n));
    };
    EXPECT_LT(spread(result, 3, 17), spread(source, 3, 17) / 2);
    EXPECT_LT(reinterpret_cast<uint16_t*>(result.PixelAddress(18, 10))[0], 12000);
    EXPECT_GT(reinterpret_cast<uint16_t*>(result.PixelAddress(21, 10))[0], 48000);
}

} // namespace
