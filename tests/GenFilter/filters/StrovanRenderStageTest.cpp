#include <gtest/gtest.h>

#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanRenderStage.h"
#include "GenFilter/filters/ToneCurve.h"
#include "kslib/KSImageBuffer.h"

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

class CountingTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override {}
};

std::shared_ptr<KSImageBuffer> floatImage(const IntRect& rect, int space = 1003)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, space), rect, 4, false);
    auto* p = reinterpret_cast<float*>(image->data);
    for (int i = 0; i < rect.Width() * rect.Height() * 3; ++i)
        p[i] = 0.25f;
    return image;
}

} // namespace

TEST(EffectTasks, StripsTilesAndRamp)
{
    StrovanRenderPipeline pipeline;
    StrovanRenderStage stage(&pipeline, 0);
    RenderParameters params;
    KSImageBuffer wide(PixelOrganization(ColorModelRGB, 3, false, 1003), IntRect(0, 0, 1000, 500), 4, false);
    const RenderTaskList strips = makeStripTasks<CountingTask>(4, &params, &wide, &stage);
    ASSERT_EQ(strips.size(), 4u);
    EXPECT_EQ(static_cast<CountingTask&>(*strips[3]).tile->bounds, IntRect(0, 375, 1000, 500));
    EXPECT_EQ(static_cast<CountingTask&>(*strips[3]).tileCount, 4);
    KSImageBuffer thin(PixelOrganization(ColorModelRGB, 3, false, 1003), IntRect(0, 0, 1000, 5), 4, false);
    EXPECT_EQ(makeStripTasks<CountingTask>(16, &params, &thin, &stage).size(), 5u);
    EXPECT_EQ(makeTileTasks<CountingTask>(1, &params, &wide, &stage).size(), 1u);
    const RenderTaskList tiles = makeTileTasks<CountingTask>(4, &params, &wide, &stage);
    for (size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(static_cast<CountingTask&>(*tiles[i]).tileIndex, int(i));

    const auto ramp = makeToneRamp(PixelOrganization(ColorModelRGB, 3, true, 1003), 10000);
    const auto* v = reinterpret_cast<const float*>(ramp->data);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[4 * 9999 + 3], 1.0f); // alpha carries the ramp too
    EXPECT_EQ(v[4 * 4999 + 1], 4999.0f / 9999.0f);
}

TEST(EffectActivity, Tests)
{
    Declared d;
    MediaParams params;
    EXPECT_FALSE(isToneCurveProcessingNeeded(params));
    params.setValue(k("BWpu"), 1.5);
    EXPECT_TRUE(isToneCurveProcessingNeeded(params)); // master contrast shifted by 0.5
    params.setValue(k("TCen"), false);
    params.setValue(k("BW1s"), 20);
    EXPECT_FALSE(isToneCurveProcessingNeeded(params));
    EXPECT_FALSE(isInkProcessingNeeded(params));
    params.setValue(k("TCen"), QStringLiteral("true"));
    EXPECT_TRUE(isInkProcessingNeeded(params));

    EXPECT_FALSE(isLutProcessingNeeded(params));
    params.setValue(k("LutF"), QStringLiteral("look.cube"));
    EXPECT_TRUE(isLutProcessingNeeded(params));
    params.setValue(k("LutI"), 0);
    EXPECT_FALSE(isLutProcessingNeeded(params));

    RenderParameters render;
    EXPECT_FALSE(isGrainProcessingNeeded(render)); // strength 0
    render.parameters.setValue(k("CGst"), 50.0);
    EXPECT_TRUE(isGrainProcessingNeeded(render));
    render.parameters.setValue(k("BWpu"), -30.0); // pulls every amount below 0
    EXPECT_FALSE(isGrainProcessingNeeded(render));
    render.parameters.setValue(k("BWpu"), 0.0);
    render.parameters.displayParams().globalForWrite().grain = false;
    EXPECT_FALSE(isGrainProcessingNeeded(render));

    EffectOverlay composition;
    composition.addLayer();
    composition.layer(0).enabled = 0; // a new layer is enabled
    EXPECT_FALSE(isTextureProcessingNeeded(params, composition));
}

TEST(ToneCurveModel, TextFormAndIdentity)
{
    ToneCurve curve;
    EXPECT_FALSE(curve.isActive());
    EXPECT_EQ(curve.channelToString(0), QStringLiteral("RGBCurve: 2 0 0 0 0 0 0 1 1"));
    EXPECT_EQ(curve.channelToString(3), QStringLiteral("BlueCurve: 2 0 0 0 0 0 0 1 1"));
    EXPECT_TRUE(curve.channelFromString(0, QStringLiteral("RGBCurve: 3 0 0.2 0 0 0 0 0.5 0.6 1 1")));
    EXPECT_EQ(curve.channels[0].points.size(), 3u);
    EXPECT_EQ(curve.channels[0].contrast, 0.2f);
    EXPECT_FALSE(curve.channelFromString(1, QStringLiteral("RGBCurve: 2 0 0 0 0 0 0 1 1")));
    EXPECT_TRUE(curve.isActive());
    ToneCurve spaced;
    EXPECT_TRUE(spaced.channelFromString(2, QStringLiteral("GreenCurve:  2 0   0 0 0 0 0 1 1")));
    EXPECT_FALSE(spaced.isActive());
    ToneCurve outside;
    outside.channelFromString(0, QStringLiteral("RGBCurve: 3 0 0 0 0 0 0 0.5 1.2 1 1"));
    EXPECT_EQ(outside.channelToString(0), QStringLiteral("RGBCurve: 3 0 0 0 0 0 0 0.5 1 1 1"));
    ToneCurve tiny;
    tiny.channels[0].midtones = 0.00001f;
    EXPECT_EQ(tiny.channelToString(0), QStringLiteral("RGBCurve: 2 1e-05 0 0 0 0 0 1 1"));
}

TEST(StrovanRenderStage, KeysMarginAndCost)
{
    Declared d;
    StrovanRenderPipeline pipeline;
    StrovanRenderStage stage(&pipeline, 1);
    EXPECT_EQ(stage.cacheKey(), QStringLiteral("StrovanRender1"));
    EXPECT_EQ(stage.parameterKeys.first(), k("kDCP"));
    EXPECT_EQ(stage.parameterKeys.last(), k("RndS"));

    RenderParameters render;
    render.outputBounds = IntRect(0, 0, 4000, 3000);
    render.parameters.setCurrentLayerCreating(1);
    render.parameters.setCurrentLayer(0);
    IntRect space;
    const IntRect out(100, 100, 200, 200);
    EXPECT_EQ(stage.InputRectForOutputRect(out, out, render, space), out);
    // The margin follows the stage's own layer, not the current one.
    render.parameters.setValueInLayer(1, k("IRho"), 1);
    render.parameters.setValueInLayer(1, k("IRhg"), 0.0);
    const IntRect grown = stage.InputRectForOutputRect(out, out, render, space);
    EXPECT_GT(grown.Width(), out.Width());
    StrovanRenderStage layer0(&pipeline, 0);
    EXPECT_EQ(layer0.InputRectForOutputRect(out, out, render, space), out);
    // Radii from a damaged file are limited before they size the input.
    render.parameters.setValueInLayer(1, k("IRhg"), 1e30);
    render.parameters.setValueInLayer(1, k("CFsa"), 50.0);
    render.parameters.setValueInLayer(1, k("CFsr"), 1e30);
    EXPECT_LT(stage.InputRectForOutputRect(out, out, render, space).Width(), 2000);

    RenderParameters other;
    other.parameters.setValue(k("FiMO"), 12345);
    EXPECT_EQ(stage.RelativeCost(other), 2.0); // rendered as black and white
    RenderParameters mono;
    mono.parameters.setValue(k("FiMO"), k("e4bw"));
    EXPECT_EQ(stage.RelativeCost(mono), 2.0);
    mono.parameters.setValue(k("CFsa"), 10.0);
    EXPECT_EQ(stage.RelativeCost(mono), 4.0);
    mono.output = floatImage(IntRect(0, 0, 8, 8));
    EXPECT_EQ(stage.DivideIntoTasks(4, &mono).size(), 4u);
}

TEST(StrovanRenderStage, StepSequences)
{
    Declared d;
    StrovanRenderPipeline pipeline;
    StrovanRenderStage stage(&pipeline, 0);
    ActiveItemRenderCacheInterface cache;
    struct Case
    {
        int mode;
        bool spatial;
        bool outputSet;
    };
    for (const Case& c : {Case{k("e4cf"), false, false}, Case{k("e4bw"), false, false}, Case{k("e4bw"), true, false},
                          Case{12345, false, false}}) {
        RenderParameters params;
        params.parameters.setValue(k("FiMO"), c.mode);
        if (c.spatial)
            params.parameters.setValue(k("CFsa"), 50.0);
        params.input = floatImage(IntRect(0, 0, 16, 8));
        params.outputRegion = IntRect(0, 0, 16, 8);
        params.tileCount = 3;
        EXPECT_EQ(stage.Process(params, nullptr, cache), kKSResultSuccess);
        if (c.mode == k("e4cf")) {
            EXPECT_EQ(params.output, nullptr); // nothing to do: the working image goes on
        } else {
            ASSERT_NE(params.output, nullptr);
            EXPECT_EQ(params.output->bounds, IntRect(0, 0, 16, 8));
            EXPECT_NEAR(reinterpret_cast<const float*>(params.output->data)[5], 0.25f, 1e-4f);
        }
        EXPECT_EQ(stage.textureComposition.count(), 0);
        EXPECT_EQ(stage.monoToneRamp, nullptr);
    }
    // A stored mode that is neither code is black and white.
    RenderParameters params;
    params.parameters.setValue(k("FiMO"), 7);
    params.parameters.setValue(k("EXva"), 30);
    ASSERT_FALSE(stage.plannedSteps(params).empty());
    EXPECT_EQ(stage.plannedSteps(params).front().first, StrovanRenderStage::MonoFirstPixel);
}
