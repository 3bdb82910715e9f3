#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/dng/Dng.h"

using namespace platform::dng;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Sample
{
    double x;
    double expected;
};

void expectSamples(const Dng1dFunction& f, std::initializer_list<Sample> samples, double tolerance)
{
    for (const Sample& s : samples)
        EXPECT_NEAR(f.evaluate(s.x), s.expected, tolerance) << "at " << s.x;
}

DngSplineSolver referenceSpline()
{
    DngSplineSolver spline;
    spline.add(0.0, 0.0);
    spline.add(0.4, 0.6);
    spline.add(1.0, 1.0);
    spline.solve();
    return spline;
}

} // namespace

TEST(DngCurves, SplineSlopesAndValues)
{
    const DngSplineSolver spline = referenceSpline();
    ASSERT_EQ(spline.slopes().size(), 3u);
    EXPECT_DOUBLE_EQ(spline.slopes()[0], 1.6666666666666663);
    EXPECT_DOUBLE_EQ(spline.slopes()[1], 1.1666666666666665);
    EXPECT_DOUBLE_EQ(spline.slopes()[2], 0.41666666666666669);
    expectSamples(spline, {{0.2, 0.325}, {0.5, 0.7048611111}, {0.7, 0.85625}, {1.5, 1.0}, {-1.0, 0.0}, {0.4, 0.6}},
                  1e-10);
    EXPECT_EQ(spline.evaluate(kNaN), 0.0);
    // No closed-form inverse: the secant search finds the point again.
    EXPECT_NEAR(spline.evaluateInverse(0.7048611111), 0.5, 1e-7);
}

TEST(DngCurves, SplineOfTwoPointsIsALineAndOfOneAnError)
{
    DngSplineSolver line;
    line.add(0.2, 0.1);
    line.add(0.8, 0.7);
    line.solve();
    EXPECT_NEAR(line.evaluate(0.5), 0.4, 1e-12);
    DngSplineSolver one;
    one.add(0.5, 0.5);
    try {
        one.solve();
        FAIL() << "one point solved";
    } catch (const DngException& e) {
        EXPECT_EQ(e.code(), kDngErrorProgram);
    }
}

TEST(DngCurves, BuiltInCurvesMatchTheirCheckValues)
{
    expectSamples(DngGammaEncode18::instance(), {{0.0001, 0.0031177215582}, {0.18, 0.3857114247511}, {0.0, 0.0}},
                  1e-12);
    EXPECT_NEAR(DngGammaEncode18::instance().evaluateInverse(0.3857114247511), 0.18, 1e-12);
    EXPECT_NEAR(DngGammaEncode18::instance().evaluateInverse(0.0031177215582), 0.0001, 1e-9);
    // No NaN from a negative code value.
    EXPECT_EQ(DngGammaEncode18::instance().evaluateInverse(-0.5), 0.0);

    const DngExposureRamp ramp(1.0, 0.1, 0.1);
    EXPECT_NEAR(ramp.slope(), 1.0 / 0.9, 1e-12);
    EXPECT_NEAR(ramp.radius(), 0.05, 1e-12);
    EXPECT_NEAR(ramp.qScale(), 5.5555555556, 1e-9);
    expectSamples(ramp, {{0.06, 0.000555556}, {0.1, 0.0138889}, {0.15, 0.0555556}, {0.5, 0.444444}, {0.0, 0.0}, {2, 1}},
                  1e-6);

    const DngExposureTone tone(-5.0);
    expectSamples(tone, {{0.25, 0.0078125}, {0.5, 0.1232638889}, {1.0, 1.0}, {2.0, 5.3368055556}}, 1e-9);
    EXPECT_TRUE(DngExposureTone(0.5).isIdentity());
    EXPECT_EQ(DngExposureTone(0.5).evaluate(0.3), 0.3);

    const DngGammaEncodeSRGB& srgb = DngGammaEncodeSRGB::instance();
    for (double x : {0.001, 0.0031308, 0.2, 0.9})
        EXPECT_NEAR(srgb.evaluateInverse(srgb.evaluate(x)), x, 1e-12) << x;
}

TEST(DngCurves, RampKeepsABlackAboveTheWhiteBelowIt)
{
    const DngExposureRamp ramp(0.5, 0.6, 0.6);
    for (double x : {0.0, 0.49, 0.5, 1.0}) {
        const double y = ramp.evaluate(x);
        EXPECT_TRUE(y >= 0.0 && y <= 1.0) << x;
    }
    EXPECT_EQ(ramp.evaluate(1.0), 1.0);
}

TEST(DngCurves, DefaultCurveFollowsItsSamplesBothWays)
{
    const DngDefaultToneCurve& c = DngDefaultToneCurve::instance();
    EXPECT_EQ(c.evaluate(0.0), 0.0);
    EXPECT_EQ(c.evaluate(1.0), 1.0);
    EXPECT_NEAR(c.evaluate(1.0 / 1024), 0.00078, 1e-7);
    // Halfway between samples 1 and 2.
    EXPECT_NEAR(c.evaluate(1.5 / 1024), (0.00078 + 0.00160) / 2, 1e-7);
    for (double x : {0.05, 0.18, 0.5, 0.9})
        EXPECT_NEAR(c.evaluateInverse(c.evaluate(x)), x, 2e-3) << x;
    for (double x : {kNaN, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(std::isnan(c.evaluate(x)));
        EXPECT_FALSE(std::isnan(c.evaluateInverse(x)));
    }
}

TEST(DngCurves, ConcatenationClampsBetweenTheFunctions)
{
    const DngExposureTone tone(-1.0);
    const Dng1dConcatenation both(tone, DngDefaultToneCurve::instance());
    EXPECT_NEAR(both.evaluate(0.5), DngDefaultToneCurve::instance().evaluate(tone.evaluate(0.5)), 1e-15);
    // tone(2) is above 1: the second function sees 1.
    EXPECT_EQ(both.evaluate(2.0), 1.0);
    EXPECT_NEAR(both.evaluate(both.evaluateInverse(0.6)), 0.6, 2e-3);
}

TEST(DngCurves, ProfileToneCurveIsUsedOnlyWhenValid)
{
    struct Case
    {
        std::vector<DngCurvePoint> points;
        bool valid;
    };
    const Case cases[] = {
        {{{0, 0}, {0.4, 0.6}, {1, 1}}, true},   {{{0, 0}}, false},
        {{{0, 0}, {0.4, 1.2}, {1, 1}}, false},  {{{0, 0}, {0.4, 0.6}, {0.4, 0.7}, {1, 1}}, false},
        {{{0, 0}, {kNaN, 0.6}, {1, 1}}, false},
    };
    for (const Case& c : cases) {
        DngCameraProfile p;
        p.setToneCurve(c.points);
        std::unique_ptr<DngSplineSolver> holder;
        const Dng1dFunction& identityFallback = chooseToneCurve(&p, true, holder);
        const Dng1dFunction& defaultFallback = chooseToneCurve(&p, false, holder);
        if (c.valid) {
            EXPECT_NEAR(defaultFallback.evaluate(0.5), 0.7048611111, 1e-10);
        } else {
            EXPECT_EQ(&identityFallback, &Dng1dIdentity::instance());
            EXPECT_EQ(&defaultFallback, &DngDefaultToneCurve::instance());
        }
    }
}

TEST(Dng1dTable, LookupsMatchTheirCheckValues)
{
    const DngExposureTone tone(-1.0);
    const Dng1dTable toned(Dng1dConcatenation(tone, DngDefaultToneCurve::instance()));
    EXPECT_NEAR(toned.lookup(0.25f), 0.25961f, 1e-5);
    EXPECT_NEAR(toned.lookup(0.5f), 0.6049211f, 1e-6);
    EXPECT_FLOAT_EQ(toned.lookup(1.0f), 1.0f);

    const Dng1dTable gamma(DngGammaEncode18::instance());
    EXPECT_NEAR(gamma.lookup(0.18f), 0.38571143f, 1e-7);
    EXPECT_NEAR(gamma.lookup(0.0005f), 0.013616034f, 1e-8);
}

TEST(Dng1dTable, OutOfRangeAndNaNGiveDefinedValues)
{
    const Dng1dTable gamma(DngGammaEncode18::instance());
    const float last = gamma.data()[Dng1dTable::kIntervals];
    EXPECT_EQ(gamma.data()[Dng1dTable::kIntervals + 1], last); // the guard entry
    EXPECT_EQ(gamma.lookup(kNaNf), last);
    EXPECT_EQ(gamma.lookup(kInf), last);
    EXPECT_EQ(gamma.lookup(7.0f), last);
    EXPECT_EQ(gamma.lookup(-kInf), gamma.data()[0]);
    EXPECT_EQ(gamma.lookup(-3.0f), gamma.data()[0]);
    // Just below 0 the first interval extrapolates.
    EXPECT_LT(gamma.lookup(-0.5f / 4096), 0.0f);
    EXPECT_EQ(gamma.lookupClamped(kNaNf), last);
    EXPECT_EQ(gamma.lookupClamped(-1.0f), gamma.data()[0]);

    // Values beyond the float range become infinities.
    struct Huge : Dng1dFunction
    {
        double evaluate(double x) const override { return x > 0.5 ? 1e300 : -1e300; }
    };
    const Dng1dTable huge{Huge()};
    EXPECT_EQ(huge.data()[0], -kInf);
    EXPECT_EQ(huge.data()[Dng1dTable::kIntervals], kInf);
}

namespace {

// Map A: H = 6, S = 2, V = 1; (k, 0) = (2k, 1, 1), (k, 1) = (10 + k, 0.9 + 0.02k, 1 + 0.01k).
DngHueSatMap mapA()
{
    DngHueSatMap m;
    m.setDivisions(6, 2, 1);
    for (uint32_t k = 0; k < 6; ++k) {
        const float f = float(k);
        m.setEntry(k, 0, 0, {2.0f * f, 1.0f, 1.0f});
        m.setEntry(k, 1, 0, {10.0f + f, 0.9f + 0.02f * f, 1.0f + 0.01f * f});
    }
    return m;
}

// Map B: H = 6, S = 2, V = 3; (v, k, 0) = (k, 1, 1), (v, k, 1) = (5v - k, 1.1 - 0.1v, 0.95 + 0.05v).
DngHueSatMap mapB()
{
    DngHueSatMap m;
    m.setDivisions(6, 2, 3);
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t k = 0; k < 6; ++k) {
            const float fv = float(v), fk = float(k);
            m.setEntry(k, 0, v, {fk, 1.0f, 1.0f});
            m.setEntry(k, 1, v, {5.0f * fv - fk, 1.1f - 0.1f * fv, 0.95f + 0.05f * fv});
        }
    return m;
}

struct PixelCase
{
    float in[3];
    float out[3];
};

void expectPixels(const DngHueSatMapApplier& a, std::initializer_list<PixelCase> cases)
{
    for (const PixelCase& c : cases) {
        float r, g, b;
        a.apply(c.in[0], c.in[1], c.in[2], r, g, b);
        EXPECT_NEAR(r, c.out[0], 2e-6) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_NEAR(g, c.out[1], 2e-6) << c.in[0] << "," << c.in[1] << "," << c.in[2];
        EXPECT_NEAR(b, c.out[2], 2e-6) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    }
}

} // namespace

TEST(DngHueSatMapApply, MapsMatchTheirCheckValues)
{
    const DngHueSatMap a = mapA();
    expectPixels(DngHueSatMapApplier(a, DngEncodingTables()),
                 {{{0.8f, 0.4f, 0.2f}, {0.802f, 0.5028791f, 0.242605f}},
                  {{0.8f, 0.2f, 0.5f}, {0.815f, 0.2266719f, 0.4166527f}}}); // hue wraps past the last division
    const DngHueSatMap b = mapB();
    expectPixels(DngHueSatMapApplier(b, makeEncodingTables(kMapEncodingSRGB)),
                 {{{0.3f, 0.2f, 0.1f}, {0.3036906f, 0.2160226f, 0.1034932f}}});
    expectPixels(DngHueSatMapApplier(b, makeEncodingTables(kMapEncodingLinear)),
                 {{{0.3f, 0.2f, 0.1f}, {0.296f, 0.2008927f, 0.09340445f}},
                  {{0.9f, 0.95f, 0.1f}, {0.8365743f, 0.98825f, 0.1752296f}}});
}

TEST(DngHueSatMapApply, GreyIsOnlyScaledAndRowsEqualPixels)
{
    const DngHueSatMap a = mapA();
    const DngHueSatMapApplier applier(a, DngEncodingTables());
    float r, g, b;
    applier.apply(0.5f, 0.5f, 0.5f, r, g, b);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.5f);

    float rr[3] = {0.8f, 0.8f, 0.1f}, gg[3] = {0.4f, 0.2f, 0.7f}, bb[3] = {0.2f, 0.5f, 0.3f};
    float ro[3], go[3], bo[3];
    applier.applyRow(rr, gg, bb, ro, go, bo, 3);
    for (int i = 0; i < 3; ++i) {
        applier.apply(rr[i], gg[i], bb[i], r, g, b);
        EXPECT_EQ(ro[i], r);
        EXPECT_EQ(go[i], g);
        EXPECT_EQ(bo[i], b);
    }
}

TEST(DngHueSatMapApply, PixelsNoImageHoldsGiveFiniteValues)
{
    const float nan = kNaNf;
    const float inputs[][3]
        = {{nan, 0.2f, 0.3f},     {0.2f, nan, 0.3f},   {0.2f, 0.3f, nan},     {kInf, 0.2f, 0.1f},  {-kInf, 0.2f, 0.1f},
           {-0.5f, -0.2f, -0.1f}, {0.0f, -0.3f, 0.0f}, {1e-44f, -1.0f, 0.0f}, {40.0f, 2.0f, -3.0f}};
    DngHueSatMap bad = mapB();
    bad.setEntry(2, 1, 1, {nan, nan, nan});
    const DngHueSatMap maps[] = {mapA(), mapB(), bad};
    for (const DngHueSatMap& m : maps)
        for (uint32_t encoding : {kMapEncodingLinear, kMapEncodingSRGB}) {
            const DngHueSatMapApplier applier(m, makeEncodingTables(encoding));
            for (const auto& in : inputs) {
                float out[3];
                applier.apply(in[0], in[1], in[2], out[0], out[1], out[2]);
                for (float v : out)
                    EXPECT_TRUE(std::isfinite(v) && v >= -1e-6f && v <= 1.0f + 1e-6f)
                        << in[0] << "," << in[1] << "," << in[2] << " -> " << v;
            }
        }
}

TEST(DngHueSatMap, BlendAndMapForWhite)
{
    const DngHueSatMap a = mapA();
    DngHueSatMap a2 = a;
    for (uint32_t k = 0; k < 6; ++k)
        a2.setEntry(k, 1, 0, {0.0f, 2.0f, 1.0f});
    const DngHueSatMap half = DngHueSatMap::blend(a, a2, 0.25);
    EXPECT_FLOAT_EQ(half.entry(3, 1, 0).hueShift, 0.25f * 13.0f);
    EXPECT_FLOAT_EQ(half.entry(3, 1, 0).satScale, 0.25f * (0.9f + 0.06f) + 0.75f * 2.0f);
    EXPECT_EQ(DngHueSatMap::blend(a, a2, 1.5), a);
    EXPECT_EQ(DngHueSatMap::blend(a, a2, -1.0), a2);
    EXPECT_THROW(DngHueSatMap::blend(a, mapB(), 0.5), DngException);

    DngCameraProfile p;
    p.setCalibrationIlluminant1(kIlluminantD65); // the second illuminant is warmer: the pair swaps
    p.setCalibrationIlluminant2(kIlluminantStandardA);
    EXPECT_FALSE(p.hueSatMapForWhite(kD55xy).isValid());
    p.setHueSatMap1(a);
    EXPECT_EQ(p.hueSatMapForWhite(kD55xy), a);
    p.setHueSatMap2(a2);
    EXPECT_EQ(p.hueSatMapForWhite(xyFromTemperatureTint({9000.0, 0.0})), a);
    EXPECT_EQ(p.hueSatMapForWhite(xyFromTemperatureTint({2000.0, 0.0})), a2);
    const double t = temperatureTintFromXY(kD55xy).temperature;
    const double g = 1.0 - (1.0 / t - 1.0 / 6500.0) / (1.0 / 2850.0 - 1.0 / 6500.0);
    EXPECT_EQ(p.hueSatMapForWhite(kD55xy), DngHueSatMap::blend(a, a2, g));
    p.setCalibrationIlluminant2(kIlluminantD65); // equal temperatures: map 1
    EXPECT_EQ(p.hueSatMapForWhite(kStdAxy), a);
}

TEST(DngRgbTone, MatchesCheckValuesAndKeepsHue)
{
    const Dng1dTable table(DngDefaultToneCurve::instance());
    const PixelCase cases[] = {
        {{0.8f, 0.4f, 0.2f}, {0.95664f, 0.6051133f, 0.42935f}},
        {{0.2f, 0.5f, 0.35f}, {0.42935f, 0.80486f, 0.617105f}},
        {{1.5f, 0.5f, -0.1f}, {1.0f, 0.5f, 0.0f}},
    };
    for (const PixelCase& c : cases) {
        float r, g, b;
        applyRgbTone(table, c.in[0], c.in[1], c.in[2], r, g, b);
        EXPECT_NEAR(r, c.out[0], 1e-5);
        EXPECT_NEAR(g, c.out[1], 1e-5);
        EXPECT_NEAR(b, c.out[2], 1e-5);
    }

    // Every ordering of three values: the middle one keeps its relative place.
    struct Halving : Dng1dFunction
    {
        double evaluate(double x) const override { return 0.5 * x; }
    };
    const Dng1dTable half{Halving()};
    const float v[3] = {0.8f, 0.4f, 0.2f};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        float out[3];
        applyRgbTone(half, v[o[0]], v[o[1]], v[o[2]], out[0], out[1], out[2]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], 0.5f * v[o[c]], 1e-6) << o[0] << o[1] << o[2];
    }
    float r, g, b;
    applyRgbTone(half, 0.6f, 0.3f, 0.3f, r, g, b); // g = b
    EXPECT_NEAR(r, 0.3f, 1e-6);
    EXPECT_NEAR(g, 0.15f, 1e-6);
    EXPECT_EQ(b, g);
    applyRgbTone(half, kNaNf, -kInf, 0.5f, r, g, b);
    EXPECT_NEAR(r, 0.5f, 1e-6);
    EXPECT_NEAR(g, 0.0f, 1e-6);
    EXPECT_NEAR(b, 0.25f, 1e-6);
}

TEST(DngHueSatMap, MapForWhiteIgnoresASecondMapOfOtherDivisions)
{
    DngCameraProfile p;
    p.setCalibrationIlluminant1(kIlluminantStandardA);
    p.setCalibrationIlluminant2(kIlluminantD65);
    p.setHueSatMap1(mapA());
    p.setHueSatMap2(mapB());
    EXPECT_EQ(p.hueSatMapForWhite(kD55xy), mapA());
}
