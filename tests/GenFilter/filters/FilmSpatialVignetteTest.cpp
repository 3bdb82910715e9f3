#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmSpatialEffects.h"
#include "GenFilter/filters/FilmVignette.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/MultiScaleGaussianBlur.h"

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

// Records every kernel call.
class RecordingVignette : public VignetteKernelSet
{
public:
    void run(const VignetteCall& call) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::mutex mutex;
    std::vector<VignetteCall> calls;
};

} // namespace

TEST(FilmSpatial, HueDecomposition)
{
    float v, r, y, g, c, b, m;
    const float orange[3] = {1.0f, 0.5f, 0.25f};
    EXPECT_EQ(decomposeHue(orange, v, r, y, g, c, b, m), 0.25f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(r, 0.5f);
    EXPECT_EQ(y, 0.25f);
    EXPECT_EQ(g + c + b + m, 0.0f);
    const float grey[3] = {0.4f, 0.4f, 0.4f};
    decomposeHue(grey, v, r, y, g, c, b, m);
    EXPECT_EQ(r + y + g + c + b + m, 0.0f);
}

TEST(FilmSpatial, RadiiAndMargins)
{
    Declared d;
    MediaParams p;
    const IntRect full(0, 0, 3000, 2000);
    p.setValue(k("CFsa"), 50.0);
    p.setValue(k("CFsr"), 25.0);
    EXPECT_NEAR(sharpenRadius(p, full), 1.5625f, 1e-6f);
    p.setValue(k("CFbo"), 100);
    p.setValue(k("CFbr"), 100.0);
    EXPECT_NEAR(focusBlurRadius(p, full), 2500.0f * 0.05f, 1e-3f);
    p.setValue(k("FOen"), false);
    EXPECT_EQ(focusBlurRadius(p, full), 0.0f);
    EXPECT_EQ(spatialEffectsMargin(p, full), 0);

    // A small preview: the radius is far below the sigma the sharpening blurs with, and the
    // margin follows the sigma.
    MediaParams small;
    small.setValue(k("CFsa"), 50.0);
    const IntRect thumb(0, 0, 60, 40);
    EXPECT_LT(sharpenRadius(small, thumb), 0.1f);
    EXPECT_GE(spatialEffectsMargin(small, thumb), MultiScaleGaussianBlur::requiredMargin(0.4f));
    small.setValue(k("IRho"), 50);
    small.setValue(k("IRhg"), 1e9); // limited before it sizes anything
    EXPECT_LE(halationRadius(small, thumb), 50.0f * 0.02f + 1.0f);
}

TEST(FilmSpatial, HalationGlowsFromTheThreshold)
{
    Declared d;
    DummyAbortTester abort;
    RenderParameters render;
    render.abortTester = &abort;
    render.outputBounds = IntRect(0, 0, 40, 40);
    render.parameters.setValue(k("IRho"), 100);
    render.parameters.setValue(k("IRhg"), 20.0); // threshold 0.6
    KSImageBuffer image(PixelOrganization(ColorModelGray, 1, false, 1003), IntRect(0, 0, 40, 40), 4, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            *reinterpret_cast<float*>(image.PixelAddress(x, y)) = x < 20 ? 0.59f : 0.2f;
    DummyProgressUpdateSink quiet;
    applyHalation(render, quiet, image);
    EXPECT_EQ(*reinterpret_cast<float*>(image.PixelAddress(5, 5)), 0.59f); // below: no glow
    render.parameters.setValue(k("IRen"), false);
    *reinterpret_cast<float*>(image.PixelAddress(5, 5)) = 1.0f;
    applyHalation(render, quiet, image);
    EXPECT_EQ(*reinterpret_cast<float*>(image.PixelAddress(6, 5)), 0.59f);
}

TEST(FilmVignette, RecordKernelsAndCentre)
{
    Declared d;
    auto fake = std::make_shared<RecordingVignette>();
    Service<VignetteKernelSet>::ScopedOverride installed(fake);
    DummyAbortTester abort;
    RenderParameters render;
    render.abortTester = &abort;
    render.outputBounds = IntRect(0, 0, 3000, 2000);
    render.sourceBounds = render.outputBounds;
    DummyProgressUpdateSink quiet;

    EXPECT_EQ(vignetteSizeFactor(0), 1.0f);
    EXPECT_NEAR(vignetteSizeFactor(100), 1.0f / 1.8f, 1e-6f);
    EXPECT_EQ(vignetteSizeFactor(-100), 2.0f);

    struct Case
    {
        bool alpha;
        int amount;
        VignetteKernel kernel;
    };
    for (const Case& c :
         {Case{true, -30, VignetteKernel::DarkenWithAlpha}, Case{true, 30, VignetteKernel::LightenWithAlpha},
          Case{false, -30, VignetteKernel::Darken}, Case{false, 30, VignetteKernel::Lighten}}) {
        render.parameters.setValue(k("EXva"), c.amount);
        KSImageBuffer strip(PixelOrganization(ColorModelGray, 1, c.alpha, 1003), IntRect(0, 100, 3000, 110), 4, false);
        applyVignette(render, quiet, strip, strip);
        ASSERT_FALSE(fake->calls.empty());
        EXPECT_EQ(fake->calls.back().kernel, c.kernel);
        EXPECT_EQ(fake->calls.back().destination, &strip);
    }
    const VignetteCall& call = fake->calls.back();
    EXPECT_EQ(call.record.centerX, 1500);
    EXPECT_EQ(call.record.centerY, 1000);
    EXPECT_NEAR(call.record.softness, 0.9f * 0.99f + 0.01f, 1e-6f);
    EXPECT_NEAR(call.record.inverseHalfWidth, vignetteSizeFactor(20) / 1500.0f, 1e-9f);
    EXPECT_EQ(call.lightenFactor, 0.5f);
    EXPECT_TRUE(call.distortion);
    EXPECT_EQ(call.colorChannels, 1);

    render.parameters.setValue(k("EXda"), 0);
    render.parameters.setValue(k("EXce"), QStringLiteral("0.25 0.75"));
    KSImageBuffer strip(PixelOrganization(ColorModelGray, 1, false, 1003), IntRect(0, 0, 3000, 10), 4, false);
    applyVignette(render, quiet, strip, strip);
    EXPECT_FALSE(fake->calls.back().distortion);
    EXPECT_EQ(fake->calls.back().record.centerX, 750);
    EXPECT_EQ(fake->calls.back().record.centerY, 1500);
}

TEST(FilmVignette, CentreText)
{
    struct Case
    {
        const char* text;
        float x, y;
    };
    for (const Case& c : {Case{"0.25 0.75", 0.25f, 0.75f}, Case{"", 0.5f, 0.5f}, Case{"0.3", 0.5f, 0.5f},
                          Case{"0.1 0.2 0.3", 0.5f, 0.5f}, Case{"a 0.3", 0.0f, 0.3f}, Case{"  0.1   0.2 ", 0.1f, 0.2f},
                          Case{"nan inf", 0.0f, 0.0f}}) {
        float x = -1.0f, y = -1.0f;
        parseCenterPoint(QString::fromLatin1(c.text), x, y);
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
    }
}
