#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmColorFirstPixel.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanRenderStage.h"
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

float* px(const KSImageBuffer& image, int x)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, 0));
}

} // namespace

TEST(DyeStrips, AdditiveSubtractiveAndGrey)
{
    Declared d;
    DummyAbortTester abort;
    DummyProgressUpdateSink quiet;
    RenderParameters render;
    render.abortTester = &abort;
    KSImageBuffer source(PixelOrganization(ColorModelRGB, 3, false, 9999), IntRect(0, 0, 2, 1), 4, false);
    const float colours[6] = {0.8f, 0.5f, 0.2f, 0.3f, 0.3f, 0.3f};
    std::copy(colours, colours + 6, px(source, 0));
    KSImageBuffer out(source.organization, source.bounds, 4, false);
    struct Case
    {
        bool subtractive;
        bool allFilters;
        float expected[3];
    };
    // (0.8, 0.5, 0.2): red 0.3 and yellow 0.3, so the default strips record 0.8, 0.5 and 0.2.
    for (const Case& c :
         {Case{false, false, {0.8f, 0.5f, 0.2f}}, Case{true, false, {0.5f * 0.2f, 0.8f * 0.2f, 0.8f * 0.5f}},
          Case{false, true, {0.8f, 0.8f, 0.8f}}}) {
        MediaParams& p = render.parameters;
        p = MediaParams();
        for (int key : {k("CFs1"), k("CFs2"), k("CFs3")})
            p.setValue(key, true);
        if (c.subtractive)
            p.setValue(k("CGcs"), k("CGsu"));
        if (c.allFilters)
            for (const char* f : {"CFr", "CFy", "CFg", "CFc", "CFb", "CFm"})
                for (char strip : {'1', '2', '3'}) {
                    const char key[5] = {f[0], f[1], f[2], strip, 0};
                    p.setValue(paramKey(key), 100);
                }
        applyDyeStrips(render, nullptr, nullptr, quiet, source, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(px(out, 0)[i], c.expected[i], 1e-6f) << c.subtractive << c.allFilters << i;
        if (!c.subtractive) {
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(px(out, 1)[i], 0.3f, 1e-6f); // grey: every strip records V
        }
    }
}

TEST(ColorToneLut, CurvesPerChannelAndEnds)
{
    Declared d;
    DummyProgressUpdateSink quiet;
    RenderParameters render;
    render.parameters.setValue(k("CEre"), QStringLiteral("RedCurve: 3 0 0 0 0 0 0 0.5 0.7 1 1"));
    auto lut = makeToneRamp(PixelOrganization(ColorModelRGB, 3, false, 1003), 10000);
    ASSERT_TRUE(buildColorFilmToneLut(render, quiet, *lut));
    const auto* t = reinterpret_cast<const float*>(lut->data);
    EXPECT_NEAR(t[3 * 4999 + 0], 0.7f, 1e-3f); // red follows its curve
    EXPECT_EQ(t[3 * 4999 + 1], 4999.0f / 9999.0f); // green and blue stay identity
    EXPECT_EQ(t[3 * 4999 + 2], 4999.0f / 9999.0f);

    KSImageBuffer source(PixelOrganization(ColorModelRGB, 3, true, 1003), IntRect(0, 0, 2, 1), 4, false);
    const float in[8] = {1.0f, 7.0f, std::nanf(""), 0.25f, 0.0f, -3.0f, 1e30f, 0.75f};
    std::copy(in, in + 8, px(source, 0));
    KSImageBuffer out(source.organization, source.bounds, 4, false);
    applyColorToneLut(*lut, source, out, quiet);
    EXPECT_EQ(px(out, 0)[0], t[3 * 9999]);
    EXPECT_EQ(px(out, 0)[1], t[3 * 9999 + 1]);
    EXPECT_EQ(px(out, 0)[2], t[2]); // NaN reads entry 0
    EXPECT_EQ(px(out, 0)[3], 0.25f); // alpha copied
    EXPECT_EQ(px(out, 1)[0], t[0]);
    EXPECT_EQ(px(out, 1)[1], t[1]);
    EXPECT_EQ(px(out, 1)[2], t[3 * 9999 + 2]);
}

TEST(ColorFilmChain, FirstPassOnlyWhenAllStripsAreOn)
{
    Declared d;
    StrovanRenderPipeline pipeline;
    StrovanRenderStage stage(&pipeline, 0);
    ActiveItemRenderCacheInterface cache;
    DummyAbortTester abort;
    auto render = [&](bool third) {
        RenderParameters params;
        params.abortTester = &abort;
        params.outputBounds = IntRect(0, 0, 8, 4);
        params.outputRegion = params.outputBounds;
        params.tileCount = 3;
        params.input = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 9999),
                                                       params.outputBounds, 4, false);
        for (int i = 0; i < 32; ++i)
            std::copy_n(std::initializer_list<float>{0.8f, 0.5f, 0.2f}.begin(), 3,
                        reinterpret_cast<float*>(params.input->data) + 3 * i);
        params.parameters.setValue(k("CFs1"), true);
        params.parameters.setValue(k("CFs2"), true);
        params.parameters.setValue(k("CFs3"), third);
        params.parameters.setValue(k("CGcs"), k("CGsu"));
        EXPECT_EQ(stage.Process(params, nullptr, cache), kKSResultSuccess);
        return params.output;
    };
    EXPECT_EQ(render(false), nullptr); // two strips: no dye step, nothing to do
    const auto output = render(true);
    ASSERT_NE(output, nullptr);
    EXPECT_NEAR(reinterpret_cast<const float*>(output->PixelAddress(7, 3))[0], 0.1f, 1e-6f);
}
