#include "FrameworkLib/raw/CameraColorModel.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/dng/ColorTemperature.h"

namespace {

typedef CameraColorModel Spec;

// XYZ to linear sRGB, and a warmer variant, as made-up camera responses.
const Spec::Matrix4x3 kDaylight = {{
    {{3.2406f, -1.5372f, -0.4986f}},
    {{-0.9689f, 1.8758f, 0.0415f}},
    {{0.0557f, -0.2040f, 1.0570f}},
    {{0.0f, 0.0f, 0.0f}},
}};
const Spec::Matrix4x3 kTungsten = {{
    {{2.1f, -0.9f, -0.3f}},
    {{-0.8f, 1.7f, 0.1f}},
    {{0.1f, -0.4f, 1.9f}},
    {{0.0f, 0.0f, 0.0f}},
}};

Spec::Input input(float t1, float t2, const Spec::Matrix4x3& m1, const Spec::Matrix4x3& m2)
{
    Spec::Input in;
    in.channels = 3;
    in.temperature1 = t1;
    in.temperature2 = t2;
    in.colorMatrix1 = m1;
    in.colorMatrix2 = m2;
    return in;
}

Spec::XY xyOfTemperature(double kelvin)
{
    const platform::dng::DngXY xy = platform::dng::xyFromTemperatureTint({kelvin, 0.0});
    return {{float(xy.x), float(xy.y)}};
}

template <size_t R, size_t C>
std::array<float, R> applyMatrix(const std::array<std::array<float, C>, R>& m, const std::array<float, C>& v)
{
    std::array<float, R> out = {};
    for (size_t r = 0; r < R; ++r)
        for (size_t c = 0; c < C; ++c)
            out[r] += m[r][c] * v[c];
    return out;
}

const std::array<float, 3> kD50 = {{0.96422f, 1.0f, 0.82521f}};

} // namespace

TEST(CameraColorModel, ConstructionFallsBackToOneIlluminant)
{
    struct Case
    {
        float t1, t2;
        bool interpolate;
        float out1, out2;
    };
    const Case cases[] = {
        {2850.0f, 6500.0f, true, 2850.0f, 6500.0f},  {6500.0f, 2850.0f, true, 6500.0f, 2850.0f},
        {6500.0f, 6500.0f, false, 5000.0f, 5000.0f}, {0.0f, 6500.0f, false, 5000.0f, 5000.0f},
        {2850.0f, -1.0f, false, 5000.0f, 5000.0f},
    };
    for (const Case& c : cases) {
        const Spec spec(input(c.t1, c.t2, kDaylight, kTungsten));
        SCOPED_TRACE(testing::Message() << c.t1 << " " << c.t2);
        EXPECT_EQ(spec.interpolate, c.interpolate);
        EXPECT_EQ(spec.temperature1, c.out1);
        EXPECT_EQ(spec.temperature2, c.out2);
        EXPECT_EQ(spec.colorMatrix2 == spec.colorMatrix1, !c.interpolate);
    }
    const Spec spec(input(0.0f, 0.0f, kDaylight, kTungsten));
    EXPECT_FLOAT_EQ(spec.temperatureTable[0][3], -0.24341f);
    EXPECT_FLOAT_EQ(spec.temperatureTable[30][0], 600.0f);
    EXPECT_FLOAT_EQ(spec.temperatureTable[30][3], -116.45f);
    EXPECT_FLOAT_EQ(spec.tintScale, -3000.0f);
}

TEST(CameraColorModel, NormalizeColorMatrixByLargestRowSum)
{
    struct Case
    {
        float rowSums[4];
        float expectedScale;
    };
    const Case cases[] = {
        {{1.005f, 0.5f, 0.2f, 0.0f}, 1.0f}, // within 1 %: untouched
        {{0.5f, 2.0f, 1.0f, 0.0f}, 0.5f}, // largest is the second row
        {{0.25f, 0.5f, 0.1f, 0.0f}, 2.0f}, // below 0.99: scaled up
        {{-4.0f, -1.0f, -2.0f, 0.0f}, 1.0f}, // first row floored at 0: nothing positive
    };
    for (const Case& c : cases) {
        Spec::Matrix4x3 m = {};
        for (size_t r = 0; r < 4; ++r)
            m[r] = {{c.rowSums[r] * 0.5f, c.rowSums[r] * 0.25f, c.rowSums[r] * 0.25f}};
        Spec::Matrix4x3 expected = m;
        for (auto& row : expected)
            for (float& e : row)
                e *= c.expectedScale;
        Spec::normalizeColorMatrix(m);
        for (size_t r = 0; r < 4; ++r)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(m[r][k], expected[r][k]) << c.rowSums[0] << " row " << r;
    }
}

TEST(CameraColorModel, TemperatureTintByRobertson)
{
    const Spec spec(input(0.0f, 0.0f, kDaylight, kDaylight));
    // Away from the locus ends the result agrees with the double-precision reading of the same
    // table, less the fixed offsets.
    for (double kelvin : {2000.0, 2850.0, 4000.0, 5000.0, 6500.0, 10000.0}) {
        SCOPED_TRACE(kelvin);
        const Spec::TemperatureTint tt = spec.xyToTemperatureTint(xyOfTemperature(kelvin));
        EXPECT_NEAR(tt.temperature, kelvin - 1.819, kelvin * 2e-4);
        EXPECT_NEAR(tt.tint, -9.596, 0.05);
    }
    const platform::dng::DngXY offLocus = platform::dng::xyFromTemperatureTint({5000.0, 20.0});
    const Spec::TemperatureTint tinted = spec.xyToTemperatureTint({{float(offLocus.x), float(offLocus.y)}});
    EXPECT_NEAR(tinted.temperature, 5000.0 - 1.819, 2.0);
    EXPECT_NEAR(tinted.tint, 20.0 - 9.596, 0.1);

    // Every line from 70 mired on sits on the Planckian locus (Krystek's rational approximation,
    // good to about 1e-4 between 1000 and 15000 K); a mistyped entry is off by far more.
    for (const auto& line : spec.temperatureTable) {
        if (line[0] < 70.0f)
            continue;
        const double t = 1e6 / line[0];
        const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t)
            / (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
        const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t)
            / (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
        EXPECT_NEAR(line[1], u, 2e-4) << line[0];
        EXPECT_NEAR(line[2], v, 2e-4) << line[0];
    }

    // Bluer than the 10-mired line: that line's temperature outright.
    EXPECT_NEAR(spec.xyToTemperatureTint({{0.24f, 0.22f}}).temperature, 99998.181f, 0.01f);
    // Redder than the last line: the 600-mired line's temperature.
    EXPECT_NEAR(spec.xyToTemperatureTint({{0.60f, 0.39f}}).temperature, 1e6f / 600.0f - 1.819f, 0.01f);
}

TEST(CameraColorModel, FindXyzToCameraInterpolatesByInverseTemperature)
{
    const Spec spec(input(2850.0f, 6500.0f, kTungsten, kDaylight));
    const Spec::Matrix4x3 m1 = spec.colorMatrix1;
    const Spec::Matrix4x3 m2 = spec.colorMatrix2;

    const Spec::XyzToCamera blended = spec.findXyzToCamera(xyOfTemperature(4000.0));
    const float g = (1.0f / 4000.0f - 1.0f / 6500.0f) / (1.0f / 2850.0f - 1.0f / 6500.0f);
    EXPECT_NEAR(blended.weight, g, 1e-3f);
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(blended.colorMatrix[r][k], m2[r][k] * (1.0f - blended.weight) + m1[r][k] * blended.weight,
                        1e-5f);
    EXPECT_EQ(blended.forwardMatrix, Spec::Matrix3x4{});

    EXPECT_EQ(spec.findXyzToCamera(xyOfTemperature(2500.0)).colorMatrix, m1);
    EXPECT_EQ(spec.findXyzToCamera(xyOfTemperature(7500.0)).colorMatrix, m2);

    // Reversed calibration temperatures: every white picks one matrix outright.
    const Spec reversed(input(6500.0f, 2850.0f, kDaylight, kTungsten));
    EXPECT_EQ(reversed.findXyzToCamera(xyOfTemperature(4000.0)).colorMatrix, reversed.colorMatrix1);
    EXPECT_EQ(reversed.findXyzToCamera(xyOfTemperature(7500.0)).colorMatrix, reversed.colorMatrix2);
}

TEST(CameraColorModel, MapWhiteMatrixTakesOneWhiteToTheOther)
{
    const Spec::XY d50 = {{0.345669f, 0.358496f}};
    const Spec::XY whites[] = {xyOfTemperature(2850.0), xyOfTemperature(6500.0), d50};
    for (const Spec::XY& w : whites) {
        const Spec::Matrix3x3 m = Spec::mapWhiteMatrix(d50, w);
        const std::array<float, 3> mapped = applyMatrix(m, Spec::xyToXyz(d50));
        const std::array<float, 3> target = Spec::xyToXyz(w);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(mapped[k], target[k], 2e-4f) << w[0] << " " << k;
    }
    // A white at the edge of the diagram stays finite through the clamps.
    const Spec::Matrix3x3 extreme = Spec::mapWhiteMatrix(d50, {{0.9999f, 0.0f}});
    for (const auto& row : extreme)
        for (float e : row)
            EXPECT_TRUE(std::isfinite(e));
}

TEST(CameraColorModel, SetWhiteXYThreeChannels)
{
    Spec spec(input(2850.0f, 6500.0f, kTungsten, kDaylight));
    const Spec::XY white = xyOfTemperature(4500.0);
    spec.setWhiteXY(white);

    EXPECT_EQ(spec.whiteXY, white);
    EXPECT_FLOAT_EQ(spec.cameraWhite[3], 0.001f);
    EXPECT_FLOAT_EQ(std::max({spec.cameraWhite[0], spec.cameraWhite[1], spec.cameraWhite[2]}), 1.0f);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_EQ(spec.cameraToPcs[r][3], 0.0f);

    // The connection-space white lands on the camera white and back.
    const Spec::Neutral camera = applyMatrix(spec.pcsToCamera, kD50);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(camera[k], spec.cameraWhite[k], 1e-4f);
    const std::array<float, 3> pcs = applyMatrix(spec.cameraToPcs, spec.cameraWhite);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(pcs[k], kD50[k], 1e-4f);

    // And the camera white reads back as the white it was set from.
    const Spec::XY back = spec.neutralToXY(spec.cameraWhite);
    EXPECT_NEAR(back[0], white[0], 1e-4f);
    EXPECT_NEAR(back[1], white[1], 1e-4f);
}

TEST(CameraColorModel, ForwardMatricesTakeTheCameraWhiteToTheConnectionWhite)
{
    // The same white must come out of the forward-matrix path as out of the colour-matrix path.
    Spec::Input in = input(2850.0f, 6500.0f, kTungsten, kDaylight);
    in.hasForwardMatrix = 1;
    in.forwardMatrix1 = {{{{0.6f, 0.3f, 0.1f, 0.0f}}, {{0.3f, 0.6f, 0.1f, 0.0f}}, {{0.0f, 0.1f, 0.9f, 0.0f}}}};
    in.forwardMatrix2 = {{{{0.5f, 0.4f, 0.2f, 0.0f}}, {{0.2f, 0.7f, 0.1f, 0.0f}}, {{0.1f, 0.1f, 0.6f, 0.0f}}}};
    Spec spec(in);
    for (double kelvin : {2500.0, 4500.0, 7500.0}) {
        spec.setWhiteXY(xyOfTemperature(kelvin));
        const std::array<float, 3> pcs = applyMatrix(spec.cameraToPcs, spec.cameraWhite);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(pcs[k], kD50[k], 1e-4f) << kelvin << " " << k;
    }
}

TEST(CameraColorModel, SetWhiteXYFourChannelsInvertsThroughTheReduction)
{
    Spec::Matrix4x3 cmyg = {{
        {{0.2f, 0.5f, 0.6f}},
        {{0.6f, 0.3f, 0.4f}},
        {{0.5f, 0.6f, 0.1f}},
        {{0.1f, 0.8f, 0.1f}},
    }};
    Spec::Input in = input(0.0f, 0.0f, cmyg, cmyg);
    in.channels = 4;
    Spec spec(in);
    spec.setWhiteXY(xyOfTemperature(5500.0));

    // cameraToPcs is a left inverse of pcsToCamera.
    const Spec::Matrix3x3 roundTrip = Spec::multiply3x4by4x3(spec.cameraToPcs, spec.pcsToCamera);
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(roundTrip[r][c], r == c ? 1.0f : 0.0f, 1e-4f);
    EXPECT_GT(spec.cameraWhite[3], 0.001f);
}

TEST(CameraColorModel, PseudoInverseAndProducts)
{
    const Spec::Matrix4x3 square
        = {{{{2.0f, 1.0f, 0.0f}}, {{1.0f, 3.0f, 1.0f}}, {{0.0f, 1.0f, 4.0f}}, {{9.0f, 9.0f, 9.0f}}}};
    const Spec::Matrix3x4 inverse = Spec::pseudoInverse(square, 3);
    const Spec::Matrix3x3 identity = Spec::multiply3x4by4x3(inverse, square);
    for (size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(inverse[r][3], 0.0f); // the fourth row of A is not read
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(identity[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    }
    // Four rows: a least-squares left inverse.
    const Spec::Matrix3x3 left = Spec::multiply3x4by4x3(Spec::pseudoInverse(square, 4), square);
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(left[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    EXPECT_EQ(Spec::pseudoInverse(square, 0), Spec::Matrix3x4{});

    Spec::Matrix4x4 scale = {};
    for (size_t i = 0; i < 4; ++i)
        scale[i][i] = float(i + 1);
    const Spec::Matrix4x3 scaled = Spec::multiply4x4by4x3(scale, square);
    EXPECT_EQ(scaled[3][0], 36.0f);
    EXPECT_EQ(scaled[1][1], 6.0f);
    const Spec::Matrix3x4 columns = Spec::multiply3x4by4x4({{{{1, 1, 1, 1}}, {{0, 1, 0, 0}}, {{0, 0, 0, 1}}}}, scale);
    EXPECT_EQ(columns[0], (std::array<float, 4>{{1, 2, 3, 4}}));
    EXPECT_EQ(columns[2], (std::array<float, 4>{{0, 0, 0, 4}}));
}
