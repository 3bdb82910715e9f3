#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/HueSatLum.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

struct Declared
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    Declared() { filter.declareParameters(); }
};

int k(const char (&code)[5])
{
    return paramKey(code);
}

using Rgb = std::array<float, 3>;

// The colour of every pixel after the kernel, with the given keys set (percent).
std::vector<Rgb> adjusted(const std::vector<Rgb>& colours, std::initializer_list<std::pair<int, int>> keys,
                          bool alpha = false)
{
    MediaParams params;
    for (const auto& key : keys)
        params.setValue(key.first, key.second);
    const int n = alpha ? 4 : 3;
    KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, alpha, 1003), IntRect(0, 0, int(colours.size()), 1), 4,
                        false);
    auto* p = reinterpret_cast<float*>(image.data);
    for (size_t i = 0; i < colours.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            p[i * n + c] = colours[i][size_t(c)];
        if (alpha)
            p[i * n + 3] = 0.3f;
    }
    DummyProgressUpdateSink quiet;
    DummyAbortTester abort;
    applyHueSatLum(image, image, params, quiet, abort);
    std::vector<Rgb> out;
    for (size_t i = 0; i < colours.size(); ++i) {
        out.push_back({p[i * n], p[i * n + 1], p[i * n + 2]});
        if (alpha) {
            EXPECT_EQ(p[i * n + 3], 0.3f);
        }
    }
    return out;
}

void expectNear(const Rgb& a, const Rgb& b, float tolerance)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(a[size_t(c)], b[size_t(c)], tolerance) << c;
}

} // namespace

TEST(CubicInterpolator, ZeroTangentsGiveSmoothSteps)
{
    CubicInterpolator<float> curve;
    curve.addPoint(0.0f, 1.0f);
    curve.addPoint(1.0f, 3.0f);
    EXPECT_TRUE(curve.tangentsStale);
    EXPECT_EQ(curve.valueAt(-1.0f), 1.0f);
    EXPECT_EQ(curve.valueAt(2.0f), 3.0f);
    EXPECT_FLOAT_EQ(curve.valueAt(0.5f), 2.0f);
    EXPECT_FLOAT_EQ(curve.valueAt(0.25f), 1.0f + 2.0f * (3 * 0.0625f - 2 * 0.015625f));
}

TEST(HueSatLum, GoldenColours)
{
    Declared d;
    expectNear(adjusted({{1, 0, 0}}, {{k("CHSr"), 100}})[0], {1.0f, 0.5833333f, 0.0f}, 1e-4f);
    expectNear(adjusted({{0.75f, 0.25f, 0.25f}, {1, 0, 0}}, {{k("CLur"), -100}})[0], {0.15f, 0.05f, 0.05f}, 1e-5f);
    expectNear(adjusted({{1, 0, 0}}, {{k("CLur"), -100}})[0], {1, 0, 0}, 1e-6f); // chroma 1: no weight
    expectNear(adjusted({{0, 0, 1}}, {{k("CSbb"), -100}})[0], {0.5f, 0.5f, 0.5f}, 1e-6f);
    const std::vector<Rgb> greys
        = adjusted({{0.4f, 0.4f, 0.4f}, {1.2f, 1.2f, 1.2f}}, {{k("CHSr"), 100}, {k("CFsb"), 50}});
    expectNear(greys[0], {0.4f, 0.4f, 0.4f}, 0.0f);
    expectNear(greys[1], {1, 1, 1}, 0.0f);
    // Red hues on either side of 0 degrees take the same family values.
    // Hues of 0.1 and 359.9 degrees.
    const std::vector<Rgb> near0
        = adjusted({{1, 6 * 0.1f / 360.0f, 0}, {1, 0, 6 * 0.1f / 360.0f}}, {{k("CSbr"), -50}, {k("CLur"), 40}});
    EXPECT_NEAR(near0[0][0], near0[1][0], 1e-5f);
    EXPECT_NEAR(near0[0][0] - near0[0][2], near0[1][0] - near0[1][1], 1e-5f);
    EXPECT_NEAR(near0[0][0] - near0[0][2], 0.5f * 1.24f, 1e-4f); // halved chroma, luminance x 1.24
    // Master saturation -100 makes grey at the lightness; alpha passes through.
    expectNear(adjusted({{0.8f, 0.2f, 0.4f}}, {{k("CFsb"), -100}}, true)[0], {0.5f, 0.5f, 0.5f}, 1e-6f);
}

TEST(HueSatLum, OnlyInColourModeAndNaNSafe)
{
    Declared d;
    const std::vector<Rgb> untouched = adjusted({{1, 0, 0}}, {{k("CHSr"), 100}, {k("FiMO"), paramKey("e4bw")}});
    expectNear(untouched[0], {1, 0, 0}, 0.0f);
    const std::vector<Rgb> odd = adjusted({{std::nanf(""), 0.5f, 0.2f}, {1e30f, -1e30f, 0}}, {{k("CHSg"), 40}});
    EXPECT_EQ(odd.size(), 2u); // no read outside the tables (checked by the sanitizers)
}
