#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmMonoSteps.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderStage.h"
#include "GenFilter/filters/ToneCurve.h"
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

struct Render
{
    DummyAbortTester abort;
    RenderParameters params;
    Render() { params.abortTester = &abort; }
};

std::shared_ptr<KSImageBuffer> rgb(const IntRect& r, bool alpha = false)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, alpha, 1003), r, 4, false);
}

std::shared_ptr<KSImageBuffer> gray(const IntRect& r, bool alpha = false)
{
    return std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, alpha, 1003), r, 4, false);
}

float* px(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, y));
}

// Pixel i of a one-row RGB(A) image gets colours[i] (alpha 0.5).
std::shared_ptr<KSImageBuffer> row(const std::vector<std::array<float, 3>>& colours, bool alpha = false)
{
    auto image = rgb(IntRect(0, 0, int(colours.size()), 1), alpha);
    for (size_t i = 0; i < colours.size(); ++i) {
        float* p = px(*image, int(i), 0);
        for (int c = 0; c < 3; ++c)
            p[c] = colours[i][size_t(c)];
        if (alpha)
            p[3] = 0.5f;
    }
    return image;
}

} // namespace

TEST(BufferLiesWithin, ComparesByteExtents)
{
    auto outer = rgb(IntRect(0, 0, 10, 10));
    KSImageBuffer inside(*outer, IntRect(2, 3, 10, 10));
    EXPECT_TRUE(bufferLiesWithin(*outer, inside));
    EXPECT_TRUE(bufferLiesWithin(*outer, *outer));
    EXPECT_FALSE(bufferLiesWithin(inside, *outer));
    // A narrow strip of another buffer whose last row ends past the outer one.
    auto wide = rgb(IntRect(0, 0, 40, 10));
    KSImageBuffer overlapping(wide->data + 4 * 12, IntRect(0, 0, 10, 10), wide->rowBytes, 4,
                              PixelOrganization(ColorModelRGB, 3, false, 1003));
    KSImageBuffer firstRows(wide->data, IntRect(0, 0, 40, 9), wide->rowBytes, 4,
                            PixelOrganization(ColorModelRGB, 3, false, 1003));
    EXPECT_FALSE(bufferLiesWithin(firstRows, overlapping));
    EXPECT_FALSE(bufferLiesWithin(*outer, *rgb(IntRect(0, 0, 2, 2))));
}

TEST(ColorFilter, PreservedBrightnessWorkedExample)
{
    const float A[3] = {1.0f, 0.5f, 0.0f};
    float v[3] = {0.5f, 0.5f, 0.5f};
    applyFilterColor(A, true, v);
    EXPECT_NEAR(v[0], 0.75f, 1e-4f);
    EXPECT_NEAR(v[1], 0.4433f, 1e-4f);
    EXPECT_NEAR(v[2], 0.1365f, 1e-4f);
    EXPECT_NEAR(0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2], 0.5f, 1e-4f);
    // Black-and-white preservation at density 100: mf x clamp(1 - (1 - v) v mp).
    float w[3] = {0.5f, 0.5f, 0.5f};
    applyFilterColorForBlackAndWhite(100.0f, A, true, w);
    EXPECT_NEAR(w[0], 0.5f * (1.0f - 0.5f * 0.5f * 0.5f), 1e-6f);
    float zero[3] = {0.0f, 0.0f, 0.0f};
    applyFilterColor(A, true, zero);
    EXPECT_EQ(zero[0] + zero[1] + zero[2], 0.0f);
}

TEST(ColorProcessing, OffsetStripWithOwnStrides)
{
    Declared d;
    Render r;
    r.params.parameters.setValue(k("FiMO"), k("e4bw"));
    r.params.parameters.setValue(k("CFwa"), 100);
    r.params.parameters.setValue(k("CFpb"), false);
    // The source is much wider than the strip it fills; the strip starts to the right.
    auto source = rgb(IntRect(0, 0, 64, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                px(*source, x, y)[c] = 0.5f;
    auto target = rgb(IntRect(40, 2, 64, 6));
    DummyProgressUpdateSink quiet;
    applyColorProcessing(r.params, nullptr, quiet, *source, *target);
    EXPECT_NEAR(px(*target, 63, 5)[0], 0.5f * 234.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(px(*target, 40, 2)[2], 0.5f * 184.0f / 255.0f, 1e-6f);

    // No filter in black-and-white mode: an exact copy, or nothing when it works in place.
    r.params.parameters.setValue(k("CFwa"), 0);
    auto copy = rgb(IntRect(40, 2, 64, 6));
    applyColorProcessing(r.params, nullptr, quiet, *source, *copy);
    EXPECT_EQ(px(*copy, 50, 3)[1], 0.5f);
}

TEST(BlackAndWhiteConversion, MixerSextantsInfraredAndAlpha)
{
    Declared d;
    Render r;
    DummyProgressUpdateSink quiet;
    struct Case
    {
        std::array<float, 3> colour;
        float grey;
    };
    // Default converter "0 40 -10 0 -40 10 0 0", no infrared.
    const std::vector<Case> cases = {{{1, 0, 0}, 0.5f}, {{0, 0, 1}, 0.1f},          {{0, 1, 0}, 0.4f},
                                     {{1, 1, 0}, 0.9f}, {{0.3f, 0.3f, 0.3f}, 0.3f}, {{1, 0.5f, 0.25f}, 0.725f}};
    std::vector<std::array<float, 3>> colours;
    for (const Case& c : cases)
        colours.push_back(c.colour);
    auto source = row(colours, true);
    auto target = gray(source->bounds, true);
    convertToBlackAndWhite(r.params, quiet, nullptr, nullptr, *source, *target);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(px(*target, int(i), 0)[0], cases[i].grey, 1e-5f) << i;
        EXPECT_EQ(px(*target, int(i), 0)[1], 0.5f);
    }

    // Infrared 100: a saturated blue of 217.5 degrees goes black, green brightens.
    r.params.parameters.setValue(k("IRco"), 100);
    auto ir = row({{0.0f, 0.375f, 1.0f}, {0.05f, 0.4f, 0.0f}});
    auto irGrey = gray(ir->bounds);
    convertToBlackAndWhite(r.params, quiet, nullptr, nullptr, *ir, *irGrey);
    EXPECT_NEAR(px(*irGrey, 0, 0)[0], 0.0f, 1e-3f);
    EXPECT_GT(px(*irGrey, 1, 0)[0], 0.5f);
    r.params.parameters.setValue(k("IRen"), false); // the edit's amount is ignored
    convertToBlackAndWhite(r.params, quiet, nullptr, nullptr, *ir, *irGrey);
    EXPECT_GT(px(*irGrey, 0, 0)[0], 0.05f);

    // NaN and out-of-range colours give grey values within 0..1.
    auto odd = row({{std::nanf(""), 0.5f, 0.5f}, {4.0f, -2.0f, 0.5f}});
    auto oddGrey = gray(odd->bounds);
    convertToBlackAndWhite(r.params, quiet, nullptr, nullptr, *odd, *oddGrey);
    for (int x = 0; x < 2; ++x)
        EXPECT_TRUE(px(*oddGrey, x, 0)[0] >= 0.0f && px(*oddGrey, x, 0)[0] <= 1.0f);
}

TEST(ToneLut, BuildAndApply)
{
    Declared d;
    Render r;
    DummyProgressUpdateSink quiet;
    auto lut = makeToneRamp(PixelOrganization(ColorModelGray, 1, false, 9999), 10000);
    EXPECT_FALSE(buildBlackAndWhiteToneLut(r.params, quiet, *lut));
    r.params.parameters.setValue(k("BWpu"), 1.5);
    EXPECT_EQ(loadToneCurve(r.params.parameters).channels[0].contrast, 0.5f);
    ASSERT_TRUE(buildBlackAndWhiteToneLut(r.params, quiet, *lut));
    const auto* t = reinterpret_cast<const float*>(lut->data);
    EXPECT_LT(t[2000], 2000.0f / 9999.0f); // more contrast: shadows darker
    EXPECT_GT(t[8000], 8000.0f / 9999.0f);

    // A LUT of squares: 1 maps to the last entry, 0.5 between entries 4999 and 5000, NaN and
    // huge values to the ends.
    auto squares = makeToneRamp(PixelOrganization(ColorModelGray, 1, false, 9999), 10000);
    auto* s = reinterpret_cast<float*>(squares->data);
    for (int i = 0; i < 10000; ++i)
        s[i] = float(i) * float(i);
    const float values[] = {0.0f, 1.0f, 0.5f, std::nanf(""), 1e30f, -1e30f, -0.00005f};
    const float expected[]
        = {0.0f, 9999.0f * 9999.0f, 0.5f * (4999.0f * 4999.0f + 5000.0f * 5000.0f), 0.0f, 9999.0f * 9999.0f,
           0.0f, -0.49995f};
    auto image = gray(IntRect(0, 0, 7, 1));
    for (int i = 0; i < 7; ++i)
        px(*image, i, 0)[0] = values[i];
    applyToneCurveLut(*squares, *image, quiet);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(px(*image, i, 0)[0], expected[i], std::fabs(expected[i]) * 1e-6f + 1e-3f) << i;
}

TEST(InkToning, KernelAndGradient)
{
    // At v = p1 with strength 0.5 alone the output lies halfway to the lightened ink.
    auto g = gray(IntRect(0, 0, 3, 1));
    px(*g, 0, 0)[0] = 0.6f;
    px(*g, 1, 0)[0] = 0.0f; // more than 0.5 below the position: plain grey
    px(*g, 2, 0)[0] = 0.3f;
    auto c = rgb(g->bounds);
    const QString ink = QStringLiteral("RGB: 255 0 0 ");
    inkToneKernel(*g, *c, ink, ink, 0.5f, 0.0f, 0.6f, 0.15f);
    const float q = 0.8f * 0.6f;
    EXPECT_NEAR(px(*c, 0, 0)[0], 0.6f + 0.5f * (1.0f - 0.6f), 1e-6f);
    EXPECT_NEAR(px(*c, 0, 0)[1], 0.6f + 0.5f * (q - 0.6f), 1e-6f);
    EXPECT_EQ(px(*c, 1, 0)[0], 0.0f);
    inkToneKernel(*g, *c, ink, ink, 0.0f, 0.0f, 0.6f, 0.15f);
    EXPECT_EQ(px(*c, 2, 0)[1], 0.3f);

    std::vector<unsigned char> bytes(768, 7);
    makeBlackAndWhiteToningGradient(100, 15, 0, 0, QString(), QString(), 256, bytes.data());
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[767], 255);
    unsigned char one[3] = {9, 9, 9};
    makeBlackAndWhiteToningGradient(100, 15, 50, 50, QString(), QString(), 1, one);
    EXPECT_LT(one[0], 9); // n = 1: the toning of black
    makeBlackAndWhiteToningGradient(100, 15, 50, 50, QString(), QString(), 0, nullptr);
}
