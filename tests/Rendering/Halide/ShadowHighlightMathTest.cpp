// The pointwise pieces of the shadow and highlight graph, JIT-realised on chosen values.

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Rendering/Halide/ShadowHighlightMath.h"
#include "ShadowHighlightModel.h"

using Halide::Expr;
using namespace shadowhighlight;

namespace {

// Realises fn over the values, vectorised by 8 as the filter's loops are.
std::vector<float> evaluate(const std::function<Expr(const Expr&)>& fn, const std::vector<float>& values,
                            const Halide::Target& target = Halide::get_host_target())
{
    std::vector<float> padded = values;
    padded.resize(std::max<size_t>(8, (values.size() + 7) / 8 * 8), 0.0f);
    Halide::Buffer<float> in(padded.data(), int(padded.size()));
    Halide::Var x("x");
    Halide::Func f("probe");
    f(x) = fn(in(x));
    f.vectorize(x, 8);
    Halide::Buffer<float> out = f.realize({int(padded.size())}, target);
    return std::vector<float>(out.data(), out.data() + values.size());
}

struct Case
{
    float in;
    float expected;
    float tolerance;
};

void expectCases(const std::function<Expr(const Expr&)>& fn, const std::vector<Case>& cases,
                 const Halide::Target& target = Halide::get_host_target())
{
    std::vector<float> inputs;
    for (const Case& c : cases)
        inputs.push_back(c.in);
    const std::vector<float> got = evaluate(fn, inputs, target);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(got[i], cases[i].expected, cases[i].tolerance) << "at " << cases[i].in;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(ShadowHighlightMath, DoubleLogAndItsInverse)
{
    expectCases(
        [](const Expr& v) { return doubleLog(v); },
        {{0.0f, 0.0f, 0.0f}, {0.5f, 0.3403683f, 4e-7f}, {1.0f, 0.52658904f, 4e-7f}, {2.0f, 0.74127632f, 4e-7f}});
    expectCases([](const Expr& v) { return doubleLogInverse(doubleLog(v)); },
                {{0.5f, 0.5f, 2e-6f}, {1.0f, 1.0f, 2e-6f}, {2.0f, 2.0f, 4e-6f}});
    // At or below 1/e - 1 the double log has no value.
    const std::vector<float> bad = evaluate([](const Expr& v) { return doubleLog(v); }, {-0.7f, -1.0f});
    EXPECT_TRUE(std::isnan(bad[0]));
    EXPECT_FALSE(std::isfinite(bad[1]));
}

TEST(ShadowHighlightMath, DetailGain)
{
    const std::vector<float> got = evaluate([](const Expr& p9) { return detailGain(p9); }, {0.55f, 0.91f});
    EXPECT_EQ(got[0], 1.7400001f);
    EXPECT_EQ(got[1], 1.308f);
}

// Truncate-then-clamp for every finite value below 2^31; non-finite values take index 0 in
// every build, where the plain conversion was undefined.
TEST(ShadowHighlightMath, ClampedIndexAndLevelSplit)
{
    const std::vector<float> values = {0.0f, 0.9f, 1.0f, 1.5f, 3.0f, -0.25f, -1.5f, 3e9f, -3e9f, kNaN, kInf, -kInf};
    const std::vector<float> expected = {0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0};
    const std::vector<float> got
        = evaluate([](const Expr& v) { return Halide::cast<float>(clampedIndex(v, 0, 1)); }, values);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(got[i], expected[i]) << "at " << values[i];
        EXPECT_EQ(float(model::clampedIndex(values[i], 0, 1)), expected[i]) << "model at " << values[i];
    }

    // Level split of a guide g: s = 2g, plane i, weight s - i without limits.
    struct Split
    {
        float guide, plane, weight;
    };
    const std::vector<Split> splits = {{0.5f, 1, 0.0f}, {0.75f, 1, 0.5f}, {1.5f, 1, 2.0f}, {-0.25f, 0, -0.5f}};
    std::vector<float> guides;
    for (const Split& s : splits)
        guides.push_back(s.guide);
    const std::vector<float> planes
        = evaluate([](const Expr& g) { return Halide::cast<float>(clampedIndex(g + g, 0, 1)); }, guides);
    const std::vector<float> weights
        = evaluate([](const Expr& g) { return g + g - Halide::cast<float>(clampedIndex(g + g, 0, 1)); }, guides);
    for (size_t i = 0; i < splits.size(); ++i) {
        EXPECT_EQ(planes[i], splits[i].plane) << "at " << splits[i].guide;
        EXPECT_EQ(weights[i], splits[i].weight) << "at " << splits[i].guide;
    }
}

// The coarsest highlight level: planes 10, 20, 40 blended by 2 x the guide.
TEST(ShadowHighlightMath, PlaneBlendExtrapolates)
{
    const float planeValues[3] = {10.0f, 20.0f, 40.0f};
    auto blend = [&](const Expr& guide) {
        return planeBlend(guide + guide, 1, [&](const Expr& i) {
            return Halide::select(i == 0, planeValues[0], i == 1, planeValues[1], planeValues[2]);
        });
    };
    expectCases(blend,
                {{0.75f, 30.0f, 1e-5f},
                 {1.2f, 1.4f * 40.0f - 0.4f * 20.0f, 1e-5f},
                 {-0.2f, -0.4f * 20.0f + 1.4f * 10.0f, 1e-5f}});
}

TEST(ShadowHighlightMath, HighlightBandMask)
{
    auto mask = [](const Expr& v) { return highlightBandMask(v, 0.38f, 0.47f, 0.39f); };
    const std::vector<Case> cases
        = {{-0.02f, 0.0f, 0.0f},   {0.1f, 0.129f, 5e-4f}, {0.2f, 0.534f, 5e-4f}, {0.3f, 0.993f, 5e-4f},
           {0.38f, 1.0f, 0.0f},    {0.42f, 1.0f, 0.0f},   {0.47f, 1.0f, 0.0f},   {0.5f, 0.992f, 5e-4f},
           {0.55f, 0.807f, 5e-4f}, {0.6f, 0.036f, 5e-4f}, {0.665f, 0.0f, 1e-6f}, {0.7f, 0.0f, 0.0f},
           {0.9f, 0.0f, 0.0f},     {1.0f, 0.0f, 0.0f},    {5.0f, 0.0f, 0.0f}};
    expectCases(mask, cases);
    // Above the interval the side's square root would see a negative base; strict float
    // arithmetic must still give 0 there, not the NaN that the clamp turned into 1.
    expectCases(mask, {{0.7f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}},
                Halide::get_host_target().with_feature(Halide::Target::StrictFloat));
    for (const Case& c : cases)
        EXPECT_NEAR(model::highlightBandMask(c.in, 0.38f, 0.47f, 0.39f), c.expected, c.tolerance)
            << "model at " << c.in;
}

TEST(ShadowHighlightMath, ShadowBandMask)
{
    auto mask = [](const Expr& v) { return shadowBandMask(v, -1.0f, 0.127f, 0.31f); };
    // Halfway down the ramp (gamma-encoded 0.282) the mask is 0.5^2.2222223.
    const float halfway = std::pow(0.282f, 1.0f / 0.45f);
    const std::vector<Case> cases
        = {{-0.5f, 1.0f, 0.0f},    {0.0f, 1.0f, 0.0f},       {0.0101f, 1.0f, 0.0f}, {16.0f / 255.0f, 0.1972f, 1e-4f},
           {0.1f, 0.0523f, 1e-4f}, {halfway, 0.214f, 5e-4f}, {0.16f, 0.0f, 0.0f},   {0.9f, 0.0f, 0.0f}};
    expectCases(mask, cases);
    // p8 = 0: only the band itself, no NaN from the empty ramp.
    expectCases([](const Expr& v) { return shadowBandMask(v, 0.1f, 0.3f, 0.0f); },
                {{0.001f, 0.0f, 0.0f}, {0.05f, 1.0f, 0.0f}, {0.2f, 0.0f, 0.0f}});
}

TEST(ShadowHighlightMath, RemapTable)
{
    auto remap = [](const Expr& v) { return remapEntry(Halide::cast<int>(v), 50.0f); };
    const std::vector<Case> cases
        = {{-768, -1.4250001f, 2e-7f}, {0, 0.075f, 1e-8f},   {38, 0.14921875f, 2e-8f},  {39, 0.15000001f, 2e-6f},
           {120, 0.27130175f, 2e-6f},  {128, 0.5f, 2e-6f},   {136, 0.72869825f, 2e-6f}, {217, 0.85f, 2e-6f},
           {218, 0.85078126f, 1e-7f},  {256, 0.925f, 1e-7f}, {768, 1.925f, 2e-7f}};
    expectCases(remap, cases);
    for (const Case& c : cases)
        EXPECT_NEAR(model::remapEntry(int(c.in), 50.0f), c.expected, c.tolerance) << "model at " << c.in;
}
