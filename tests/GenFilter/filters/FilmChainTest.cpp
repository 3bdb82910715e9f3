#include <cmath>
#include <cstring>
#include <memory>

#include <QDir>

#include <gtest/gtest.h>

#include "FrameworkLib/color/CubeLUT.h"
#include "FrameworkLib/color/CubeLUTCache.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "FrameworkLib/settings/ShellServices.h"
#include "GenFilter/filters/FilmColorFinish.h"
#include "GenFilter/filters/FilmVignette.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanRenderStage.h"
#include "Rendering/Halide/RenderOps/HalideRenderOps.h"
#include "common/TestUtils.h"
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

class FixedClock : public GrainSeedClock
{
public:
    int millisecond() const override { return 321; }
};

// Darkens by a function of the absolute position, so that a tile in the wrong place shows.
class PositionVignette : public VignetteKernelSet
{
public:
    void run(const VignetteCall& call) override
    {
        KSImageBuffer& d = *call.destination;
        for (int y = d.bounds.top; y < d.bounds.bottom; ++y)
            for (int x = d.bounds.left; x < d.bounds.right; ++x)
                *reinterpret_cast<float*>(d.PixelAddress(x, y)) *= 1.0f - 0.01f * float((x * 3 + y) % 17);
    }
};

// A composition that draws a constant veil.
class VeilComposition : public EffectOverlay
{
public:
    explicit VeilComposition(float veil) : veil(veil) {}
    bool hasEnabledLayer() const override { return true; }
    void prepare(const IntRect&, int, AbortTester*, int) override {}
    void composite(const IntRect&, ProgressUpdateSink&, KSImageBuffer& target, const RenderParameters&, int, float,
                   float, float, float, double) override
    {
        for (int y = target.bounds.top; y < target.bounds.bottom; ++y)
            for (int x = target.bounds.left; x < target.bounds.right; ++x) {
                float& v = *reinterpret_cast<float*>(target.PixelAddress(x, y));
                v = 0.8f * v + veil;
            }
    }
    float veil;
};

class VeiledStage : public StrovanRenderStage
{
public:
    using StrovanRenderStage::StrovanRenderStage;
    EffectOverlay& overlay(int which) override { return which == 0 ? textures : border; }
    VeilComposition textures{0.1f};
    VeilComposition border{0.05f};
};

// Multiplies its image by the intensity, as a stand-in for the cube-LUT operation.
class ScalingOp : public IRenderOp
{
public:
    ScalingOp() : IRenderOp(kRenderOpLUTWithIntensity) {}
    std::shared_ptr<IRenderOp> clone() const override { return nullptr; }
    void process() override
    {
        const auto image = inputValue(0).value.value<std::shared_ptr<KSImageBuffer>>();
        const float f = inputValue(2).value.toFloat();
        for (int y = image->bounds.top; y < image->bounds.bottom; ++y) {
            auto* p = reinterpret_cast<float*>(image->PixelAddress(image->bounds.left, y));
            for (int i = 0; i < image->bounds.Width() * 3; ++i)
                p[i] *= f;
        }
    }
};

class FakeOpSet : public IRenderOpSet
{
public:
    explicit FakeOpSet(bool scaling) : scaling(scaling) {}
    QList<std::shared_ptr<HalideRenderOp>> operations() const override { return {}; }
    std::shared_ptr<IRenderOp> createOperation(int kind) const override
    {
        return scaling && kind == kRenderOpLUTWithIntensity ? std::make_shared<ScalingOp>() : nullptr;
    }
    bool scaling;
};

class TestShell : public ShellServices
{
public:
    explicit TestShell(QString folder) : folder_(std::move(folder)) {}
    QString userFolder() const override { return folder_; }

private:
    QString folder_;
};

struct Chain
{
    Declared declared;
    Service<GrainSeedClock>::ScopedOverride clock{std::make_shared<FixedClock>()};
    Service<VignetteKernelSet>::ScopedOverride vignette{std::make_shared<PositionVignette>()};
    StrovanRenderPipeline pipeline;
    DummyAbortTester abort;
    ActiveItemRenderCacheInterface cache;

    // A colourful picture over the full image; the render asks for an inner region.
    RenderParameters render(int tiles, int space = 1003) const
    {
        RenderParameters params;
        params.abortTester = const_cast<DummyAbortTester*>(&abort);
        params.outputBounds = IntRect(0, 0, 72, 56);
        params.sourceBounds = params.outputBounds;
        params.outputRegion = IntRect(5, 3, 66, 51);
        params.tileCount = tiles;
        params.parameters.setValue(k("FiMO"), k("e4bw"));
        params.input = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, space),
                                                       params.outputBounds, 4, false);
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 72; ++x) {
                float* p = reinterpret_cast<float*>(params.input->PixelAddress(x, y));
                p[0] = float((x * 5 + y) % 40) / 40.0f;
                p[1] = float((y * 7) % 50) / 50.0f;
                p[2] = x > 36 && y > 28 ? 0.95f : 0.1f;
            }
        return params;
    }

    std::shared_ptr<KSImageBuffer> run(RenderParameters& params)
    {
        VeiledStage stage(&pipeline, 0);
        EXPECT_EQ(stage.Process(params, nullptr, cache), kKSResultSuccess);
        EXPECT_EQ(stage.monoImage, nullptr);
        EXPECT_EQ(stage.proPhotoToSrgbRgb, nullptr);
        return params.output;
    }
};

void allEffects(MediaParams& p)
{
    p.setValue(k("CFfd"), 60);
    p.setValue(k("CFwa"), 30);
    p.setValue(k("EXva"), -40);
    p.setValue(k("BWpu"), 1.5);
    p.setValue(k("CFbo"), 50);
    p.setValue(k("CFbr"), 3.0);
    p.setValue(k("CFlb"), 40);
    p.setValue(k("CFsa"), 60.0);
    p.setValue(k("IRho"), 40);
    p.setValue(k("IRco"), 30);
    p.setValue(k("CGst"), 60.0);
    p.setValue(k("BW1s"), 40);
    p.setValue(k("BW2s"), 30);
}

bool sameBytes(const KSImageBuffer& a, const KSImageBuffer& b)
{
    if (!(a.bounds == b.bounds) || a.pixelBytes != b.pixelBytes)
        return false;
    for (int y = a.bounds.top; y < a.bounds.bottom; ++y)
        if (std::memcmp(a.PixelAddress(a.bounds.left, y), b.PixelAddress(b.bounds.left, y),
                        size_t(a.bounds.Width() * a.pixelBytes))
            != 0)
            return false;
    return true;
}

bool allFinite(const KSImageBuffer& image)
{
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y) {
        const auto* p = reinterpret_cast<const float*>(image.PixelAddress(image.bounds.left, y));
        for (int i = 0; i < image.bounds.Width() * image.organization.channelCount; ++i)
            if (!std::isfinite(p[i]))
                return false;
    }
    return true;
}

} // namespace

TEST(BlackAndWhiteChain, ProgressSharesAndCost)
{
    Chain chain;
    StrovanRenderStage stage(&chain.pipeline, 0);
    RenderParameters params = chain.render(1);
    params.parameters.setValue(k("CFsa"), 50.0);
    const auto ranges = StrovanRenderStage::stepRanges(stage.plannedSteps(params));
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_DOUBLE_EQ(ranges[0].second, 1.0 / 12.0);
    EXPECT_DOUBLE_EQ(ranges[1].first, 1.0 / 12.0);
    EXPECT_DOUBLE_EQ(ranges[1].second, 11.0 / 12.0);
    EXPECT_DOUBLE_EQ(ranges[2].second, 1.0);
    EXPECT_EQ(stage.RelativeCost(params), 4.0);
    params.parameters.setValue(k("CFsa"), 0.0);
    const auto two = StrovanRenderStage::stepRanges(stage.plannedSteps(params));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[0].second, 0.5);
    EXPECT_EQ(stage.RelativeCost(params), 2.0);
}

TEST(BlackAndWhiteChain, TilingDoesNotChangeTheResult)
{
    Chain chain;
    std::shared_ptr<KSImageBuffer> first;
    for (int tiles : {1, 3, 8, 13}) {
        RenderParameters params = chain.render(tiles);
        allEffects(params.parameters);
        // A NaN pixel in the picture must not spread or leave the output undefined.
        reinterpret_cast<float*>(params.input->PixelAddress(30, 20))[1] = std::nanf("");
        const std::shared_ptr<KSImageBuffer> output = chain.run(params);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->bounds, IntRect(5, 3, 66, 51));
        EXPECT_TRUE(allFinite(*output)) << tiles;
        if (!first)
            first = output;
        else
            EXPECT_TRUE(sameBytes(*first, *output)) << tiles << " tiles";
    }
    // The effects did something: toned, not grey, and the spatial results reach the output.
    const float* p = reinterpret_cast<const float*>(first->PixelAddress(30, 30));
    EXPECT_NE(p[0], p[2]);
    RenderParameters flat = chain.render(3);
    allEffects(flat.parameters);
    flat.parameters.setValue(k("FOen"), false);
    reinterpret_cast<float*>(flat.input->PixelAddress(30, 20))[1] = std::nanf("");
    EXPECT_FALSE(sameBytes(*first, *chain.run(flat)));
}

TEST(BlackAndWhiteChain, AnyStoredModeOtherThanColourRendersGrey)
{
    Chain chain;
    for (int mode : {12345, 0, k("e4bw")}) {
        RenderParameters params = chain.render(4);
        params.parameters.setValue(k("FiMO"), mode);
        params.parameters.setValue(k("BWpu"), 1.5); // a tone LUT to apply
        const std::shared_ptr<KSImageBuffer> output = chain.run(params);
        ASSERT_NE(output, nullptr) << mode;
        const float* p = reinterpret_cast<const float*>(output->PixelAddress(40, 40));
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_TRUE(allFinite(*output));
    }
}

TEST(BlackAndWhiteChain, CubeLutWorksOnGreyThroughLuma)
{
    Chain chain;
    testutils::TempDir dir;
    const QByteArray previous = qgetenv("STROVAN_SYSTEM_DATA");
    qputenv("STROVAN_SYSTEM_DATA", dir.filePath(QStringLiteral("system")).toUtf8());
    ShellServices::install(std::make_shared<TestShell>(dir.filePath(QStringLiteral("user"))));
    const QString luts = ShellServices::instance()->userDataPath() + QStringLiteral("/LUTs");
    QDir().mkpath(luts);
    clearCubeLUTCache();
    CubeLUT cube(3, 2, 0, 0, 0, 1, 1, 1);
    for (int i = 0; i < 24; ++i)
        cube.table[i] = float(i % 3 == 0);
    ASSERT_EQ(cube.writeCube(luts + QStringLiteral("/g.cube")), CubeLUT::OK);
    ASSERT_EQ(cube.writeCube(luts + QStringLiteral("/../outside.cube")), CubeLUT::OK);

    auto greyAt = [&](bool scaling, const char* name) {
        Service<IRenderOpSet>::ScopedOverride ops(std::make_shared<FakeOpSet>(scaling));
        RenderParameters params = chain.render(3, kColorSpaceNone); // identity transforms
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 72; ++x)
                for (int c = 0; c < 3; ++c)
                    reinterpret_cast<float*>(params.input->PixelAddress(x, y))[c] = 0.4f;
        params.parameters.setValue(k("LutF"), QString::fromLatin1(name));
        params.parameters.setValue(k("LutI"), 150);
        params.parameters.setValue(k("TXen"), false); // no veils

        return reinterpret_cast<const float*>(chain.run(params)->PixelAddress(20, 20))[0];
    };
    EXPECT_NEAR(greyAt(true, "g.cube"), 0.6f, 1e-6f);
    EXPECT_EQ(greyAt(false, "g.cube"), 0.4f); // no operation: untouched
    EXPECT_EQ(greyAt(true, "../outside.cube"), 0.4f); // names stay inside the LUT folders

    clearCubeLUTCache();
    ShellServices::install(nullptr);
    if (previous.isNull())
        qunsetenv("STROVAN_SYSTEM_DATA");
    else
        qputenv("STROVAN_SYSTEM_DATA", previous);
}

TEST(ColorFilmChain, CostAndTilingWithInfraredAndGrain)
{
    Chain chain;
    StrovanRenderStage stage(&chain.pipeline, 0);
    RenderParameters defaults = chain.render(1);
    defaults.parameters.setValue(k("FiMO"), k("e4cf"));
    defaults.parameters.setValue(k("TXen"), false);
    EXPECT_EQ(stage.RelativeCost(defaults), 0.0);
    defaults.parameters.setValue(k("IRco"), 1);
    defaults.parameters.setValue(k("FOen"), false);
    EXPECT_DOUBLE_EQ(stage.RelativeCost(defaults), 2.1); // the copy forces the spatial pass

    std::shared_ptr<KSImageBuffer> first;
    for (int tiles : {1, 3, 8}) {
        RenderParameters params = chain.render(tiles);
        MediaParams& p = params.parameters;
        p.setValue(k("FiMO"), k("e4cf"));
        p.setValue(k("IRco"), 60);
        p.setValue(k("IRho"), 50);
        p.setValue(k("IRhg"), 100.0);
        p.setValue(k("CFbo"), 40);
        p.setValue(k("CFsa"), 50.0);
        p.setValue(k("CGst"), 70.0);
        p.setValue(k("CHSg"), 30);
        // A grey area: unsaturated pixels take their grain hue from the position.
        for (int y = 10; y < 30; ++y)
            for (int x = 10; x < 40; ++x)
                for (int c = 0; c < 3; ++c)
                    reinterpret_cast<float*>(params.input->PixelAddress(x, y))[c] = 0.45f;
        const std::shared_ptr<KSImageBuffer> output = chain.run(params);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(allFinite(*output));
        if (!first)
            first = output;
        else
            EXPECT_TRUE(sameBytes(*first, *output)) << tiles << " tiles";
    }
}

TEST(ColorFilmChain, InfraredContrastAndStrips)
{
    Declared d;
    DummyAbortTester abort;
    DummyProgressUpdateSink quiet;
    RenderParameters render;
    render.abortTester = &abort;
    render.outputBounds = IntRect(0, 0, 2, 1);
    render.parameters.setValue(k("IRco"), 100); // b 0.7, k 1.75
    KSImageBuffer copy(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceNone), render.outputBounds, 4, false);
    KSImageBuffer source(copy.organization, copy.bounds, 4, false);
    KSImageBuffer out(copy.organization, copy.bounds, 4, false);
    auto* c = reinterpret_cast<float*>(copy.data);
    auto* s = reinterpret_cast<float*>(source.data);
    for (int i = 0; i < 3; ++i) {
        c[i] = 0.5f;
        c[3 + i] = 0.25f;
        s[i] = s[3 + i] = 0.3f;
    }
    applyColorInfrared(render, quiet, nullptr, nullptr, copy, source, out);
    const auto* o = reinterpret_cast<const float*>(out.data);
    EXPECT_NEAR(o[0], 0.7f, 1e-5f);
    EXPECT_NEAR(o[3], 0.4375f, 1e-5f);
    EXPECT_NEAR(o[1], 0.3f, 1e-6f); // a grey pixel: strips 2 and 3 record its value
    EXPECT_NEAR(o[5], 0.3f, 1e-6f);
}

TEST(ColorGrain, ValueOnlyWithoutColourVariationAndEqualThresholds)
{
    Declared d;
    DummyAbortTester abort;
    DummyProgressUpdateSink quiet;
    RenderParameters render;
    render.abortTester = &abort;
    render.sourceBounds = render.outputBounds = IntRect(0, 0, 16, 4);
    render.parameters.setValue(k("CGst"), 100.0);
    render.parameters.setValue(k("CGgc"), 0);
    render.parameters.setValue(k("GrMi"), 0.6);
    render.parameters.setValue(k("GrHi"), 0.6);
    KSImageBuffer source(PixelOrganization(ColorModelRGB, 3, false, 1003), render.outputBounds, 4, false);
    auto* s = reinterpret_cast<float*>(source.data);
    for (int i = 0; i < 64; ++i) {
        s[3 * i] = 0.6f;
        s[3 * i + 1] = 0.3f;
        s[3 * i + 2] = 0.15f;
    }
    KSImageBuffer out(source.organization, source.bounds, 4, false);
    applyColorGrain(render, 0, quiet, source, out);
    const auto* o = reinterpret_cast<const float*>(out.data);
    int changed = 0;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(std::isfinite(o[3 * i]));
        // Hue and saturation kept: the channels keep their proportions.
        EXPECT_NEAR(o[3 * i + 1] / o[3 * i], 0.5f, 1e-4f);
        EXPECT_NEAR(o[3 * i + 2] / o[3 * i], 0.25f, 1e-4f);
        changed += o[3 * i] != 0.6f;
    }
    EXPECT_GT(changed, 32);
}

TEST(ColorGrain, GreyPixelsJoinAcrossStrips)
{
    Declared d;
    DummyAbortTester abort;
    DummyProgressUpdateSink quiet;
    RenderParameters render;
    render.abortTester = &abort;
    render.sourceBounds = render.outputBounds = IntRect(0, 0, 24, 12);
    render.parameters.setValue(k("CGst"), 100.0);
    KSImageBuffer grey(PixelOrganization(ColorModelRGB, 3, false, 1003), render.outputBounds, 4, false);
    auto* g = reinterpret_cast<float*>(grey.data);
    for (int i = 0; i < 24 * 12 * 3; ++i)
        g[i] = 0.4f;
    KSImageBuffer whole(grey.organization, grey.bounds, 4, false);
    applyColorGrain(render, 3, quiet, grey, whole);
    KSImageBuffer strips(grey.organization, grey.bounds, 4, false);
    for (const IntRect& strip : grey.bounds.DivideIntoHorizontalStrips(5)) {
        KSImageBuffer view(strips, strip);
        applyColorGrain(render, 3, quiet, grey, view);
    }
    EXPECT_TRUE(sameBytes(whole, strips));
}
