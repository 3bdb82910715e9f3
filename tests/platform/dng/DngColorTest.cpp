#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/dng/Dng.h"

using namespace platform::dng;

namespace {

DngMatrix m3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    const double v[9] = {a, b, c, d, e, f, g, h, i};
    return DngMatrix(3, 3, v);
}

DngVector v3(double a, double b, double c)
{
    DngVector v(3);
    v[0] = a;
    v[1] = b;
    v[2] = c;
    return v;
}

void expectMatrixNear(const DngMatrix& m, const DngMatrix& expected, double tolerance)
{
    ASSERT_EQ(m.rows(), expected.rows());
    ASSERT_EQ(m.cols(), expected.cols());
    for (int j = 0; j < m.rows(); ++j)
        for (int k = 0; k < m.cols(); ++k)
            EXPECT_NEAR(m(j, k), expected(j, k), tolerance) << "entry " << j << "," << k;
}

int errorCodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DngException& e) {
        return e.code();
    }
    return 0;
}

// The two-illuminant profile of the worked example: illuminants A and D65, no forward matrices.
std::shared_ptr<DngCameraProfile> exampleProfile()
{
    auto p = std::make_shared<DngCameraProfile>();
    p->setCalibrationIlluminant1(kIlluminantStandardA);
    p->setCalibrationIlluminant2(kIlluminantD65);
    p->setColorMatrix1(m3(0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6));
    p->setColorMatrix2(m3(0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.08, 0.2, 0.7));
    return p;
}

DngNegative threeChannelNegative()
{
    DngNegative n;
    n.setColorChannels(3);
    return n;
}

} // namespace

TEST(DngTemperature, CheckValuesBothWays)
{
    struct ToTemperature
    {
        DngXY xy;
        double temperature, tint, tolerance;
    };
    const ToTemperature toTemperature[] = {
        {kD50xy, 5000.7066050705789, 9.5629654955104328, 1e-9},
        {kD55xy, 5502.33719857, 9.99125526, 1e-7},
        {kD65xy, 6503.70718480, 9.76999012, 1e-7},
        {kStdAxy, 2854.88840131, -0.05687769, 1e-7},
        {{0.345669, 0.358496}, 5001.8249, 9.5963, 1e-4},
        {{0.6, 0.38}, 1666.6667, -7.0915782, 1e-4},
        {{0.25, 0.25}, 28847.666, 2.0587866, 1e-3},
    };
    for (const auto& c : toTemperature) {
        const TemperatureTint tt = temperatureTintFromXY(c.xy);
        EXPECT_NEAR(tt.temperature, c.temperature, c.tolerance * std::max(1.0, c.temperature / 10)) << c.xy.x;
        EXPECT_NEAR(tt.tint, c.tint, c.tolerance) << c.xy.x;
    }

    struct ToXY
    {
        double temperature, tint;
        DngXY xy;
        double tolerance;
    };
    const ToXY toXY[] = {
        {5000, 0, {0.34510414172851334, 0.35162252160097512}, 1e-15},
        {6500, 0, {0.31352792, 0.32353408}, 1e-8},
        {2850, 0, {0.44799350, 0.40754906}, 1e-8},
        {5000, 10, {0.34574953, 0.35883717}, 1e-8},
        {2000, -150, {0.43283799, 0.28838665}, 1e-8},
        {50000, 0, {0.24559590, 0.24240399}, 1e-8},
    };
    for (const auto& c : toXY) {
        const DngXY xy = xyFromTemperatureTint({c.temperature, c.tint});
        EXPECT_NEAR(xy.x, c.xy.x, c.tolerance) << c.temperature;
        EXPECT_NEAR(xy.y, c.xy.y, c.tolerance) << c.temperature;
        // And back again: the two directions interpolate between the lines differently, so the
        // round trip is close, not exact.
        const TemperatureTint tt = temperatureTintFromXY(xy);
        EXPECT_NEAR(tt.temperature, c.temperature, c.temperature * 2e-6);
        EXPECT_NEAR(tt.tint, c.tint, 1e-4);
    }

    // Beyond the bluest line the temperature stops at 100000 K; refused inputs do not give NaN.
    EXPECT_DOUBLE_EQ(temperatureTintFromXY({0.2, 0.2}).temperature, 100000.0);
    EXPECT_EQ(errorCodeOf([] { xyFromTemperatureTint({0.0, 0.0}); }), kDngErrorProgram);
    EXPECT_EQ(errorCodeOf([] { temperatureTintFromXY({NAN, 0.3}); }), kDngErrorProgram);
}

TEST(DngTemperature, IlluminantTemperatures)
{
    const std::pair<uint32_t, double> cases[] = {
        {1, 5500},  {2, 4150},  {3, 2850},  {4, 5500},  {9, 5500},  {10, 6500}, {11, 7500}, {12, 6400},
        {13, 5050}, {14, 4150}, {15, 3525}, {16, 2925}, {17, 2850}, {18, 5500}, {19, 6500}, {20, 5500},
        {21, 6500}, {22, 7500}, {23, 5000}, {24, 3200}, {0, 0},     {5, 0},     {255, 0},   {99, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(illuminantTemperature(c.first), c.second) << c.first;
}

TEST(DngMatrix, ProductsInversesAndErrors)
{
    const DngMatrix a = m3(2, 1, 0, 1, 3, 1, 0, 1, 4);
    expectMatrixNear(a * invert(a), DngMatrix::identity(3), 1e-15);
    EXPECT_TRUE(DngMatrix().isEmpty());
    EXPECT_EQ(DngMatrix::identity(3) * a, a);
    EXPECT_EQ(DngVector::identity(4).count(), 4);
    EXPECT_EQ((a * v3(1, 1, 1))[1], 5.0);

    const double q4[16] = {0, 2, 0, 1, 1, 0, 0, 0, 0, 1, 3, 0, 2, 0, 1, 5};
    const DngMatrix b(4, 4, q4); // a zero first pivot needs the row swap
    expectMatrixNear(b * invert(b), DngMatrix::identity(4), 1e-14);
    const double q2[4] = {4, 7, 2, 6};
    const DngMatrix c(2, 2, q2);
    expectMatrixNear(invert(c), DngMatrix(2, 2, std::array<double, 4>{0.6, -0.7, -0.2, 0.4}.data()), 1e-15);

    // A 4 x 3 matrix: the pseudo-inverse is a left inverse; with a hint, (H A)^-1 H.
    const double r4[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
    const DngMatrix tall(4, 3, r4);
    expectMatrixNear(invert(tall) * tall, DngMatrix::identity(3), 1e-14);
    const double h[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const DngMatrix hint(3, 4, h);
    expectMatrixNear(invert(tall, hint), hint, 1e-15);

    // Singular, too small or ill-shaped: a matrix-math error, never infinities.
    EXPECT_EQ(errorCodeOf([] { invert(m3(1, 2, 3, 2, 4, 6, 0, 0, 1)); }), kDngErrorMatrixMath);
    EXPECT_EQ(errorCodeOf([] { invert(DngMatrix(4, 4)); }), kDngErrorMatrixMath);
    EXPECT_EQ(errorCodeOf([] { invert(DngMatrix::identity(1)); }), kDngErrorMatrixMath);
    EXPECT_EQ(errorCodeOf([] { invert(DngMatrix::diagonal(v3(1, 1e-11, 1))); }), kDngErrorMatrixMath);
    EXPECT_EQ(errorCodeOf([] { DngMatrix(3, 2) * DngMatrix(3, 2); }), kDngErrorMatrixMath);
    EXPECT_EQ(errorCodeOf([] { DngMatrix(5, 1); }), kDngErrorProgram);
}

TEST(DngMatrix, RoundingOfTheSetters)
{
    // roundTo multiplies by the reciprocal, half away from zero.
    EXPECT_EQ(roundTo(0.8169, 10000), 0.8169000000000001);
    EXPECT_EQ(roundTo(-0.00005, 10000), -0.0001);
    EXPECT_EQ(roundTo(0.00004999, 10000), 0.0);

    DngNegative n;
    n.setCameraCalibration1(m3(1.00004, 0, 0, 0, 0.99995, 0, 0, 0, 1.123456));
    EXPECT_EQ(n.cameraCalibration1()(0, 0), 1.0);
    EXPECT_EQ(n.cameraCalibration1()(1, 1), roundTo(0.99995, 10000));
    EXPECT_EQ(n.cameraCalibration1()(2, 2), 11235 * (1.0 / 10000));

    // Analog balance: scaled to a smallest entry of 1, rounded to a millionth; cleared when
    // the smallest entry is not positive.
    n.setAnalogBalance(v3(2.0, 3.0, 7.0));
    EXPECT_EQ(n.analogBalance(), v3(1.0, roundTo(1.5, 1e6), roundTo(3.5, 1e6)));
    n.setAnalogBalance(v3(3.0, 1.0, 1.0 / 3.0));
    EXPECT_DOUBLE_EQ(n.analogBalance()[0], 9.0);
    EXPECT_DOUBLE_EQ(n.analogBalance()[2], 1.0);
    n.setAnalogBalance(v3(1.0, 0.0, 2.0));
    EXPECT_TRUE(n.analogBalance().isEmpty());
    EXPECT_EQ(n.analogBalance(2), 1.0);

    // Colour matrices are scaled to a PCS-white response of 1 when they stray beyond 1%, and
    // rounded; a stored example value.
    DngCameraProfile p;
    p.setColorMatrix1(m3(0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6));
    expectMatrixNear(p.colorMatrix1(), m3(0.8169, -0.2042, 0, -0.4085, 1.2254, 0.2042, -0.1021, 0.3063, 0.6127), 1e-15);
    EXPECT_EQ(p.colorMatrix1()(0, 0), 0.8169000000000001);
    p.setColorMatrix2(m3(0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.08, 0.2, 0.7));
    expectMatrixNear(p.colorMatrix2(), m3(0.7135, -0.1019, -0.051, -0.4587, 1.2741, 0.2039, -0.0815, 0.2039, 0.7135),
                     1e-15);
    // Within 1% of 1 the matrix is only rounded.
    p.setColorMatrix1(m3(1.005 / 0.96429567642956771, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(p.colorMatrix1()(0, 0), roundTo(1.005 / 0.96429567642956771, 10000));
    p.setForwardMatrix1(m3(0.123456, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(p.forwardMatrix1()(0, 0), roundTo(0.123456, 10000));
}

TEST(DngColorConversion, BradfordAndProPhoto)
{
    // D50 to D50 is the identity; the Bradford inverse is made by the cofactor rule.
    expectMatrixNear(mapWhiteMatrix(kD50xy, kD50xy), DngMatrix::identity(3), 1e-15);
    const DngMatrix mb = m3(0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296);
    expectMatrixNear(invert(mb),
                     m3(0.9869929055, -0.1470542564, 0.1599626517, 0.4323052697, 0.5183602715, 0.0492912282,
                        -0.0085286646, 0.0400428217, 0.9684866958),
                     1e-10);
    // The adaptation takes the first white's XYZ to the second's.
    const DngVector d65 = mapWhiteMatrix(kD50xy, kD65xy) * xyToXYZ(kD50xy);
    const DngVector expected = xyToXYZ(kD65xy);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(d65[i], expected[i], 1e-12);

    expectMatrixNear(DngProPhotoSpace::toPCS(),
                     m3(0.7977791548, 0.1352134157, 0.0313031059, 0.2880, 0.7119, 0.0001, 0, 0, 0.8251046025), 1e-10);
    expectMatrixNear(
        DngProPhotoSpace::fromPCS(),
        m3(1.3457530096, -0.2556031200, -0.0510246682, -0.5444259963, 1.5080962194, 0.0204718467, 0, 0, 1.2119675456),
        1e-10);
}

TEST(DngColorConversion, WorkedExampleAtD55)
{
    const auto profile = exampleProfile();
    DngColorConversion spec(threeChannelNegative(), profile.get());
    spec.setWhiteXY(kD55xy);
    EXPECT_NEAR(spec.cameraWhite()[0], 0.52778012548, 1e-11);
    EXPECT_EQ(spec.cameraWhite()[1], 1.0);
    EXPECT_NEAR(spec.cameraWhite()[2], 0.76446002670, 1e-11);
    EXPECT_NEAR(spec.cameraToPCS()(0, 0), 1.52280654896, 1e-11);
    EXPECT_NEAR(spec.cameraToPCS()(0, 1), 0.14366222765, 1e-11);
    EXPECT_NEAR(spec.cameraToPCS()(0, 2), 0.02214166432, 1e-11);
    const DngMatrix proPhoto = DngProPhotoSpace::fromPCS() * spec.cameraToPCS();
    EXPECT_NEAR(proPhoto(0, 0), 1.90969664281, 1e-11);
    EXPECT_NEAR(proPhoto(0, 1), -0.02348900230, 1e-11);
    EXPECT_NEAR(proPhoto(0, 2), 0.02039226119, 1e-11);

    // Neutral to xy: back to D55 from its own camera white, and a worked off-locus neutral.
    const DngXY back = spec.neutralToXY(spec.cameraWhite());
    EXPECT_NEAR(back.x, 0.3324, 1e-7);
    EXPECT_NEAR(back.y, 0.3474, 1e-7);
    const DngXY xy = spec.neutralToXY(v3(0.5, 1, 0.7));
    EXPECT_NEAR(xy.x, 0.33347315610, 1e-10);
    EXPECT_NEAR(xy.y, 0.36582080859, 1e-10);
    const TemperatureTint tt = temperatureTintFromXY(xy);
    EXPECT_NEAR(tt.temperature, 5467.0360, 1e-3);
    EXPECT_NEAR(tt.tint, 35.48091, 1e-4);

    // With forward matrices the camera-to-PCS matrix comes from them.
    auto withForward = exampleProfile();
    const DngMatrix fm = m3(0.6, 0.25, 0.1143, 0.25, 0.7, 0.05, 0.02, 0.1, 0.7051);
    withForward->setForwardMatrix1(fm);
    withForward->setForwardMatrix2(fm);
    DngColorConversion forward(threeChannelNegative(), withForward.get());
    forward.setWhiteXY(kD55xy);
    EXPECT_NEAR(forward.cameraToPCS()(0, 0), 1.13683195114, 1e-11);
    EXPECT_NEAR(forward.cameraToPCS()(0, 1), 0.24999887909, 1e-11);
    EXPECT_NEAR(forward.cameraToPCS()(0, 2), 0.14951663073, 1e-11);
}

TEST(DngColorConversion, IlluminantChoicesAndRefusals)
{
    // Illuminants given in falling temperature order are swapped: same result.
    auto reversed = std::make_shared<DngCameraProfile>();
    reversed->setCalibrationIlluminant1(kIlluminantD65);
    reversed->setCalibrationIlluminant2(kIlluminantStandardA);
    reversed->setColorMatrix1(exampleProfile()->colorMatrix2());
    reversed->setColorMatrix2(exampleProfile()->colorMatrix1());
    DngColorConversion a(threeChannelNegative(), exampleProfile().get());
    DngColorConversion b(threeChannelNegative(), reversed.get());
    a.setWhiteXY(kD55xy);
    b.setWhiteXY(kD55xy);
    EXPECT_EQ(a.cameraToPCS(), b.cameraToPCS());

    // An unknown second illuminant (0, or 255 whose light we do not keep) makes the profile
    // single-illuminant: only the first matrix counts, at every white.
    for (uint32_t code : {0u, 255u}) {
        auto single = exampleProfile();
        single->setCalibrationIlluminant2(code);
        auto firstOnly = exampleProfile();
        firstOnly->setColorMatrix2(DngMatrix());
        DngColorConversion s1(threeChannelNegative(), single.get());
        DngColorConversion s2(threeChannelNegative(), firstOnly.get());
        for (const DngXY& xy : {kStdAxy, kD65xy}) {
            s1.setWhiteXY(xy);
            s2.setWhiteXY(xy);
            EXPECT_EQ(s1.cameraToPCS(), s2.cameraToPCS()) << code;
        }
    }

    // Camera calibration applies only with a matching signature.
    DngNegative calibrated = threeChannelNegative();
    calibrated.setCameraCalibration1(DngMatrix::diagonal(v3(1.1, 1, 1)));
    calibrated.setCameraCalibration2(DngMatrix::diagonal(v3(1.1, 1, 1)));
    calibrated.setCameraCalibrationSignature("com.example.other");
    DngColorConversion mismatched(calibrated, exampleProfile().get());
    mismatched.setWhiteXY(kD55xy);
    EXPECT_EQ(mismatched.cameraWhite(), a.cameraWhite());
    calibrated.setCameraCalibrationSignature("");
    DngColorConversion matched(calibrated, exampleProfile().get());
    matched.setWhiteXY(kD55xy);
    EXPECT_NEAR(matched.cameraWhite()[0], std::min(1.0, a.cameraWhite()[0] * 1.1), 1e-12);

    // Refusals: a colour negative without a valid profile, bad neutrals.
    EXPECT_EQ(errorCodeOf([] { DngColorConversion(threeChannelNegative(), nullptr); }), kDngErrorBadFormat);
    auto singular = std::make_shared<DngCameraProfile>();
    singular->setCalibrationIlluminant1(kIlluminantD65);
    singular->setColorMatrix1(m3(1, 1, 1, 1, 1, 1, 0, 0, 1));
    EXPECT_FALSE(singular->isValidForChannels(3));
    EXPECT_EQ(errorCodeOf([&] { DngColorConversion(threeChannelNegative(), singular.get()); }), kDngErrorBadFormat);
    EXPECT_EQ(errorCodeOf([&] { a.neutralToXY(v3(0.5, 0, 0.7)); }), kDngErrorBadFormat);
    EXPECT_EQ(errorCodeOf([&] { a.neutralToXY(v3(0.5, -1, 0.7)); }), kDngErrorBadFormat);
    EXPECT_EQ(errorCodeOf([&] { a.neutralToXY(DngVector::identity(4)); }), kDngErrorBadFormat);

    // A monochrome negative needs no profile.
    DngNegative mono;
    mono.setColorChannels(1);
    DngColorConversion m(mono, nullptr);
    m.setWhiteXY(kD65xy);
    EXPECT_EQ(m.cameraWhite(), DngVector::identity(1));
    EXPECT_EQ(m.cameraToPCS()(2, 0), pcsXYZ()[2]);
    EXPECT_EQ(m.neutralToXY(DngVector::identity(1)).x, kD50xy.x);
}

TEST(DngColorConversion, NeutralToXYStopsAfterThirtyPasses)
{
    // A strongly tinted neutral with a profile whose matrices differ a lot keeps moving; the
    // answer must still come back finite within the pass limit.
    auto p = std::make_shared<DngCameraProfile>();
    p->setCalibrationIlluminant1(kIlluminantStandardA);
    p->setCalibrationIlluminant2(kIlluminantD65);
    p->setColorMatrix1(m3(2.0, -1.5, 0.2, -0.9, 1.9, 0.1, 0.3, -0.8, 1.4));
    p->setColorMatrix2(m3(0.4, 0.3, 0.1, 0.1, 0.9, 0.1, 0.0, 0.1, 0.9));
    DngColorConversion spec(threeChannelNegative(), p.get());
    const DngXY xy = spec.neutralToXY(v3(0.01, 1, 0.02));
    EXPECT_TRUE(std::isfinite(xy.x));
    EXPECT_TRUE(std::isfinite(xy.y));
}

TEST(DngCameraProfile, ValidityAndToneCurve)
{
    auto p = exampleProfile();
    EXPECT_TRUE(p->isValidForChannels(3));
    EXPECT_TRUE(p->isValidForChannels(1));
    EXPECT_FALSE(p->isValidForChannels(4));
    EXPECT_TRUE(p->hasColorMatrix2());
    // A forward matrix that does not map the camera white to the PCS white is refused.
    p->setForwardMatrix1(m3(0.5, 0.25, 0.1143, 0.25, 0.7, 0.05, 0.02, 0.1, 0.7051));
    EXPECT_FALSE(p->isValidForChannels(3));
    p->setForwardMatrix1(m3(0.6, 0.25, 0.1143, 0.25, 0.7, 0.05, 0.02, 0.1, 0.7051));
    EXPECT_TRUE(p->isValidForChannels(3));

    DngCameraProfile empty;
    EXPECT_FALSE(empty.isValidForChannels(3));
    EXPECT_FALSE(empty.isToneCurveValid());

    struct Case
    {
        std::vector<DngCurvePoint> points;
        bool valid;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 1}}, true},
        {{{0, 0}, {0.5, 0.6}, {1, 1}}, true},
        {{{0, 0}}, false},
        {{{0, 0}, {0.5, 0.5}, {0.5, 0.7}, {1, 1}}, false},
        {{{0, 0}, {1.1, 1}}, false},
        {{{0, -0.1}, {1, 1}}, false},
        {{{0, 0}, {NAN, 0.5}, {1, 1}}, false},
    };
    for (const auto& c : cases) {
        DngCameraProfile q;
        q.setToneCurve(c.points);
        EXPECT_EQ(q.isToneCurveValid(), c.valid) << c.points.size();
    }
}

TEST(DngHueSatMap, EntryRules)
{
    DngHueSatMap map;
    EXPECT_FALSE(map.isValid());
    map.setDivisions(2, 2, 0);
    EXPECT_EQ(map.valDivisions(), 1u);
    EXPECT_TRUE(map.isValid());
    // Writing s = 1 first fills the untouched s = 0 partner with value scale 1.
    map.setEntry(1, 1, 0, {5.0f, 1.2f, 0.9f});
    EXPECT_EQ(map.entry(1, 0, 0), (DngHueSatMap::Entry{5.0f, 1.2f, 1.0f}));
    // An s = 0 entry always has value scale 1, and is not overwritten by a later s = 1 write.
    map.setEntry(0, 0, 0, {2.0f, 0.8f, 0.5f});
    EXPECT_EQ(map.entry(0, 0, 0), (DngHueSatMap::Entry{2.0f, 0.8f, 1.0f}));
    map.setEntry(0, 1, 0, {7.0f, 1.1f, 1.1f});
    EXPECT_EQ(map.entry(0, 0, 0).hueShift, 2.0f);
    EXPECT_EQ(errorCodeOf([&] { map.entry(2, 0, 0); }), kDngErrorProgram);
    EXPECT_EQ(errorCodeOf([&] { map.setDivisions(1u << 12, 1u << 12, 1); }), kDngErrorBadFormat);
    // Divisions whose product wraps past 64 bits to a small count are refused, not accepted
    // with a table too small for them.
    EXPECT_EQ(errorCodeOf([&] { map.setDivisions(1u << 16, 1u << 16, 0xFFFFFFFFu); }), kDngErrorBadFormat);
    EXPECT_EQ(errorCodeOf([&] { map.setDivisions(1u << 31, 1u << 31, 4); }), kDngErrorBadFormat);
}
