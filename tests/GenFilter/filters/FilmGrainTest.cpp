#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmGrain.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

int k(const char (&code)[5])
{
    return paramKey(code);
}

struct Declared
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    Declared() { filter.declareParameters(); }
};

// A grey float ramp over rect: value by position, so every tone band is present.
std::shared_ptr<KSImageBuffer> grayRamp(const IntRect& rect)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, 1003), rect, 4, false);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            *reinterpret_cast<float*>(image->PixelAddress(x, y)) = float((x * 7 + y * 3) % 64) / 60.0f;
    return image;
}

struct GrainRender
{
    DummyAbortTester abort;
    RenderParameters params;
    GrainRender()
    {
        params.abortTester = &abort;
        params.sourceBounds = IntRect(0, 0, 600, 400);
        params.outputBounds = params.sourceBounds;
        params.parameters.setValue(k("CGst"), 80.0);
        params.parameters.setValue(k("CGau"), false);
        params.parameters.setValue(k("CGsa"), 3.0);
    }
};

bool sameFloats(const KSImageBuffer& a, const KSImageBuffer& b)
{
    if (!(a.bounds == b.bounds))
        return false;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(b.bounds.left, y),
                        size_t(a.bounds.Width()) * 4)
            != 0)
            return false;
    return true;
}

} // namespace

TEST(SmoothRamp, EdgesAndEmptyInterval)
{
    EXPECT_EQ(smoothRamp(-1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(smoothRamp(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(smoothRamp(2.0f, 0.0f, 1.0f), 1.0f);
    // b <= a: a step that is 1 at or above a, never 0 / 0.
    EXPECT_EQ(smoothRamp(0.5f, 0.5f, 0.5f), 1.0f);
    EXPECT_EQ(smoothRamp(0.49f, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(smoothRamp(0.7f, 1.0f, 0.2f), 0.0f);
}

TEST(NoiseField, PureFunctionOfSeedAndPosition)
{
    const NoiseField<float> a(7, false, 0, 0, true, 10.0f, 10.0f, 2.0f, 1.0f);
    const NoiseField<float> b(7, false, 0, 0, true, 10.0f, 10.0f, 2.0f, 1.0f);
    const NoiseField<float> other(8, false, 0, 0, true, 10.0f, 10.0f, 2.0f, 1.0f);
    int differing = 0;
    for (int y = -30; y < 30; y += 3)
        for (int x = -40; x < 40; x += 7) {
            EXPECT_EQ(a.valueAtPixel(x, y), b.valueAtPixel(x, y));
            EXPECT_LE(std::fabs(a.valueAtPixel(x, y)), 2.0f);
            differing += a.rawValueAtPixel(x, y) != other.rawValueAtPixel(x, y);
        }
    EXPECT_GT(differing, 100);
    // At lattice points only the corner's half value remains: within 0.6 c.
    const NoiseField<float> unit(3, false, 0, 0, false, 1.0f, 1.0f, 1.0f, 1.0f);
    for (int x = -5; x < 5; ++x)
        EXPECT_LE(std::fabs(unit.rawValueAtPixel(x, 2)), 0.6f + 1e-6f);
    // A periodic field fits whole cells into its period and repeats.
    const NoiseField<float> periodic(5, true, 100, 100, true, 30.0f, 30.0f, 1.0f, 1.0f);
    EXPECT_EQ(periodic.cellCountX, 3);
    EXPECT_NEAR(periodic.cellSizeX, 100.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(periodic.rawValueAt(12.5f, 40.0f), periodic.rawValueAt(112.5f, 40.0f), 1e-4f);
}

TEST(GrainNoiseField, OctaveWeightsAndLimits)
{
    auto field = std::make_unique<GrainNoiseField>();
    field->buildPermutation(11);
    field->initialize(11, 0, 3.0f, 3.0f, 1.0f, 0.5f, 1.0f);
    ASSERT_EQ(field->octaveCount, 5);
    const float expected[5] = {0.6865f, 0.3432f, 0.1716f, 0.0858f, 0.0429f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(field->weights[i], expected[i], 1e-4f);
    float row[64];
    sampleGreyGrainNoiseRow(*field, 100, 50, row, 64);
    for (float v : row)
        EXPECT_LE(std::fabs(v), 1.0f);
}

TEST(GrainSize, FormatImageSizeAndSmallPreviews)
{
    Declared d;
    MediaParams params;
    float fraction = 0.0f;
    // 2.5 x 4000 / 24 / 125 on a 6000 x 4000 picture with 35 mm film.
    EXPECT_NEAR(grainSize(params, fraction, IntRect(0, 0, 6000, 4000), 1.0), 3.3333f, 1e-4f);
    EXPECT_EQ(fraction, 1.0f);
    // A preview at a tenth: the cell is below a pixel, so it stays a pixel and the amounts fade.
    EXPECT_EQ(grainSize(params, fraction, IntRect(0, 0, 6000, 4000), 10.0), 1.0f);
    EXPECT_NEAR(fraction, 0.33333f, 1e-4f);
    params.setValue(k("CGff"), k("fiF3"));
    EXPECT_NEAR(grainSize(params, fraction, IntRect(0, 0, 6000, 4000), 1.0), 1.5f, 1e-6f);
    // An absurd size from a file is limited before it sizes anything.
    params.setValue(k("CGau"), false);
    params.setValue(k("CGsa"), 1e30);
    EXPECT_LE(grainSize(params, fraction, IntRect(0, 0, 6000, 4000), 1.0), 100.0f);
}

TEST(BlackAndWhiteGrain, StrengthSeedsAndStrips)
{
    Declared d;
    {
        GrainRender off;
        off.params.parameters.setValue(k("CGst"), 0.0);
        auto image = grayRamp(IntRect(0, 0, 40, 30));
        auto before = image->clone();
        applyBlackAndWhiteGrain(off.params, 5, *image);
        EXPECT_TRUE(sameFloats(*image, *before));
    }
    GrainRender r;
    const IntRect rect(10, 20, 90, 80);
    auto whole = grayRamp(rect);
    applyBlackAndWhiteGrain(r.params, 5, *whole);
    EXPECT_FALSE(sameFloats(*whole, *grayRamp(rect)));
    // Strips of the same picture join into the same grain.
    auto strips = grayRamp(rect);
    for (const IntRect& strip : rect.DivideIntoHorizontalStrips(7)) {
        KSImageBuffer view(*strips, strip);
        applyBlackAndWhiteGrain(r.params, 5, view);
    }
    EXPECT_TRUE(sameFloats(*whole, *strips));

    // The seed is 'RndS' plus the offset, wrapping as unsigned.
    struct Seeds
    {
        int offset, seed;
    };
    auto grained = [&](Seeds s) {
        GrainRender g;
        g.params.parameters.setValue(k("RndS"), s.seed);
        auto image = grayRamp(rect);
        applyBlackAndWhiteGrain(g.params, s.offset, *image);
        return image;
    };
    EXPECT_TRUE(sameFloats(*grained({INT_MAX, 1}), *grained({INT_MIN, 0})));
    EXPECT_FALSE(sameFloats(*grained({5, 1}), *grained({6, 1})));
}

TEST(BlackAndWhiteGrain, EqualThresholdsAndNaNStayFinite)
{
    Declared d;
    GrainRender r;
    r.params.parameters.setValue(k("GrMi"), 0.0);
    r.params.parameters.setValue(k("GrHi"), 0.0);
    auto image = grayRamp(IntRect(0, 0, 32, 16));
    *reinterpret_cast<float*>(image->PixelAddress(3, 3)) = std::nanf("");
    applyBlackAndWhiteGrain(r.params, 0, *image);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const float v = *reinterpret_cast<const float*>(image->PixelAddress(x, y));
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << x << "," << y;
        }
}
