#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include <QFileInfo>

#include "FrameworkLib/color/CubicInterpolator.h"
#include "common/TestUtils.h"

namespace {

CubicInterpolator curve(std::initializer_list<std::pair<float, float>> knots, bool tangents = true)
{
    CubicInterpolator c;
    for (const auto& k : knots)
        c.addPoint(k.first, k.second);
    if (tangents)
        c.computeTangents();
    return c;
}

std::vector<float> tangentsOf(const CubicInterpolator& c)
{
    std::vector<float> t;
    for (const auto& k : c.knots)
        t.push_back(k.tangent);
    return t;
}

} // namespace

TEST(CubicInterpolator, TangentsFlattenTurningPoints)
{
    struct Case
    {
        std::initializer_list<std::pair<float, float>> knots;
        std::vector<float> tangents;
    };
    const Case cases[] = {
        {{{0, 0}, {0.1f, 0}, {0.2f, 0.2f}, {0.4f, 0.4f}, {0.6f, 1}, {0.8f, -1}, {1, 0.5f}},
         {0, 0, 1.5f, 2, 0, -1.25f, 0}},
        {{{0, 0}, {0.1f, 0}, {0.2f, 1}, {0.4f, -1}, {0.6f, 0.8f}, {0.8f, 0}, {1, 0.9f}}, {0, 0, 0, 0, 0, 0.25f, 4.5f}},
        {{{0, 1}, {1, 3}}, {2, 2}},
    };
    for (const Case& c : cases) {
        const CubicInterpolator cubic = curve(c.knots);
        const std::vector<float> tangents = tangentsOf(cubic);
        ASSERT_EQ(tangents.size(), c.tangents.size());
        for (size_t i = 0; i < tangents.size(); ++i)
            EXPECT_NEAR(tangents[i], c.tangents[i], 1e-5f) << i;
        // Exact at every knot.
        for (const auto& k : cubic.knots)
            EXPECT_EQ(cubic.evaluate(k.x), k.y) << k.x;
        // Clamped to the end values outside, NaN taking the last value.
        EXPECT_EQ(cubic.evaluate(-1.0f), cubic.knots.front().y);
        EXPECT_EQ(cubic.evaluate(2.0f), cubic.knots.back().y);
        EXPECT_EQ(cubic.evaluate(std::numeric_limits<float>::quiet_NaN()), cubic.knots.back().y);
    }

    CubicInterpolator single;
    single.addPoint(0.5f, 0.25f);
    single.computeTangents();
    for (float x : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(single.evaluate(x), 0.25f);
}

TEST(CubicInterpolator, TableMatchesDirectEvaluation)
{
    const CubicInterpolator cubic
        = curve({{0, 0}, {0.1f, 0}, {0.2f, 1}, {0.4f, -1}, {0.6f, 0.8f}, {0.8f, 0}, {1, 0.9f}});
    Lut1D table;
    table.init([&](float x) { return cubic.evaluate(x); }, 0.0f, 1.0f, 65537);
    EXPECT_EQ(table.values.front(), 0.0f);
    EXPECT_EQ(table.values.back(), 0.9f);
    std::mt19937 random(22);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    double worst = 0.0;
    for (int i = 0; i < 1000000; ++i) {
        const float x = unit(random);
        worst = std::max(worst, std::abs(double(table.Lookup(x)) - double(cubic.evaluate(x))));
    }
    EXPECT_LE(worst, 0.001);
}

TEST(CubicInterpolator, WithoutTangentsStaysBetweenKnotValues)
{
    const float a = 0.8f, b = -0.3f, c = 0.5f;
    const CubicInterpolator cubic = curve({{0.1f, a}, {0.4f, b}, {0.95f, c}}, false);
    for (int i = 0; i <= 300; ++i) {
        const float x = 0.1f + 0.3f * float(i) / 300.0f;
        const float v = cubic.evaluate(x);
        EXPECT_GE(v, std::min(a, b)) << x;
        EXPECT_LE(v, std::max(a, b)) << x;
    }
    // Flat at each knot: a small step either side changes the value only to second order.
    for (float x : {0.4f, 0.95f}) {
        const float e = 1e-3f;
        EXPECT_NEAR(cubic.evaluate(x - e), cubic.evaluate(x), 1e-4f) << x;
    }
    EXPECT_NEAR(cubic.evaluate(0.1f + 1e-3f), a, 1e-4f);
}

TEST(CubicInterpolator, ThreeChannelsRunAsScalarCurves)
{
    const float xs[] = {0.0f, 0.3f, 0.6f, 1.0f};
    const FloatVector3 ys[] = {{0, 0, 1}, {1, 0.3f, -1}, {-1, 0.6f, 0}, {0, 1, 0}};
    CubicInterpolatorVector3 vector;
    CubicInterpolator channel[3];
    for (int i = 0; i < 4; ++i) {
        vector.addPoint(xs[i], ys[i]);
        for (int c = 0; c < 3; ++c)
            channel[c].addPoint(xs[i], ys[i][c]);
    }
    vector.computeTangents();
    for (auto& c : channel)
        c.computeTangents();
    for (int i = 0; i <= 100; ++i) {
        const float x = float(i) * 0.01f;
        const FloatVector3 v = vector.evaluate(x);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(v[c], channel[c].evaluate(x)) << x << " " << c;
    }
    // Channel 1 rises steadily: only channels 0 and 2 have turning points to flatten.
    EXPECT_GT(vector.knots[1].tangent[1], 0.0f);
    EXPECT_EQ(vector.knots[1].tangent[0], 0.0f);
}

namespace {

// Plot lines "%1 %2" in the general six-digit format, x stepping from start while x <= end.
template <class F> QByteArray plot(float start, float step, float end, F&& valueAt)
{
    QByteArray text;
    for (float x = start; x <= end; x += step)
        text += QByteArray::number(double(x), 'g', 6) + ' ' + QByteArray::number(double(valueAt(x)), 'g', 6) + '\n';
    return text;
}

} // namespace

// The developer plots of the lookup table and the curves: written to a scratch folder, with the
// sample counts and end values a reader of the plots relies on.
TEST(CubicInterpolator, DeveloperPlots)
{
    const testutils::TempDir scratch;
    Lut1D power;
    power.init([](float x) { return std::pow(x, 0.5f); }, 0.0f, 1.0f, 4097);
    const QByteArray outOfRange = plot(-1.0f, 0.05f, 2.0f, [&](float x) { return power.Lookup(x); });
    EXPECT_EQ(outOfRange.count('\n'), 61);
    scratch.writeFile(QStringLiteral("tempout/lut1d_out_of_range.txt"), outOfRange);

    const CubicInterpolator cubic
        = curve({{0, 0}, {0.1f, 0}, {0.2f, 0.2f}, {0.4f, 0.4f}, {0.6f, 1}, {0.8f, -1}, {1, 0.5f}});
    const QByteArray scalar = plot(0.0f, 0.01f, 1.0f, [&](float x) { return cubic.evaluate(x); });
    EXPECT_EQ(scalar.count('\n'), 101);
    EXPECT_TRUE(scalar.startsWith("0 0\n"));
    scratch.writeFile(QStringLiteral("tempout/cubic.txt"), scalar);

    CubicInterpolatorVector3 vector;
    vector.addPoint(0.0f, {0, 0, 1});
    vector.addPoint(0.3f, {1, 0.3f, -1});
    vector.addPoint(0.6f, {-1, 0.6f, 0});
    vector.addPoint(1.0f, {0, 1, 0});
    vector.computeTangents();
    for (int c = 0; c < 3; ++c) {
        const QByteArray channel = plot(0.0f, 0.01f, 1.0f, [&](float x) { return vector.evaluate(x)[c]; });
        EXPECT_EQ(channel.count('\n'), 101) << c;
        scratch.writeFile(QStringLiteral("tempout/cubic%1.txt").arg(c), channel);
    }
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath(QStringLiteral("tempout/cubic2.txt"))));
}
