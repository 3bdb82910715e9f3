#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanStages.h"
#include "common/TestUtils.h"
#include "kslib/KSImageBuffer.h"

namespace {

int k(const char (&code)[5])
{
    return paramKey(code);
}

MediaParams withLayers(int count, PreviewDisplayParams::DisplayMode mode = PreviewDisplayParams::Normal, int show = 0)
{
    MediaParams params;
    params.setCurrentLayerCreating(count - 1);
    params.setCurrentLayer(0);
    params.displayParams().previewForWrite().displayMode = mode;
    params.displayParams().previewForWrite().layerToShow = show;
    return params;
}

QString stageList(StrovanRenderPipeline& pipeline, const MediaParams& params, int purpose = 0)
{
    pipeline.BuildStages(params, purpose);
    QStringList names;
    for (size_t i = 0; i < pipeline.stages.size(); ++i) {
        EXPECT_EQ(pipeline.stages[i]->index, int(i));
        names.append(pipeline.stages[i]->cacheKey());
    }
    return names.join(QLatin1Char(' '));
}

const QString kLayer0 = QStringLiteral("GenerateBaseLayer0 TempTintDetail0 ShadowsHighlightsBasicPanel0 BasicPanel0 "
                                       "Defringe0 SpotFix0 Bokeh0 StrovanRender0 MaskGen0 PerspectiveCorrection0 "
                                       "LayerBlender0");
const QString kLayer1 = QStringLiteral("GenerateBaseLayer1 TempTintDetail1 ShadowsHighlightsBasicPanel1 BasicPanel1 "
                                       "Defringe0 Bokeh1 StrovanRender1 MaskGen1 LayerBlender1");

// Restores what was stored, keyed by stage position and cache key.
class FakeCache : public ActiveItemRenderCacheInterface
{
public:
    FakeCache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 0) {}
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int stageNumber,
                                                  const QString& cacheKey, int) override
    {
        return entries.value(makeKey(stageNumber, cacheKey));
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int stageNumber,
               const QString& cacheKey, int) override
    {
        entries.insert(makeKey(stageNumber, cacheKey), entry);
    }
    QMap<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
};

struct ResumeCase
{
    QList<int> stored; // positions whose output is in the cache
    int expectedResume;
    QList<int> expectedKeep;
};

void checkResume(const ResumeCase& c)
{
    StrovanRenderPipeline pipeline;
    MediaParams params = withLayers(2);
    pipeline.BuildStages(params, 0);
    ASSERT_EQ(pipeline.stages.size(), 22u);
    FakeCache cache;
    RenderParameters render;
    render.parameters = params;
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003), IntRect(0, 0, 4, 4),
                                                 4, false);
    for (int i : c.stored)
        pipeline.stages[size_t(i)]->StoreToCache(cache, render, image);
    pipeline.restoreBlocked = false;
    int resume = -2;
    std::shared_ptr<KSImageBuffer> restored;
    QList<int> keep;
    pipeline.FindResumePoint(cache, render, std::vector<IntRect>(22, IntRect(0, 0, 4, 4)), resume, restored, keep);
    EXPECT_EQ(resume, c.expectedResume);
    EXPECT_EQ(keep, c.expectedKeep);
    EXPECT_EQ(restored != nullptr, c.expectedResume >= 0);
}

QList<int> upTo(int last, QList<int> except = {})
{
    QList<int> list;
    for (int i = 0; i <= last; ++i) {
        if (!except.contains(i))
            list.append(i);
    }
    return list;
}

} // namespace

TEST(StrovanRenderPipeline, NewPipeline)
{
    StrovanRenderPipeline pipeline;
    EXPECT_TRUE(pipeline.stages.empty());
    EXPECT_TRUE(pipeline.statistics.empty());
    EXPECT_TRUE(pipeline.resumable);
    EXPECT_FALSE(pipeline.restoreBlocked);
    EXPECT_GE(pipeline.constructionMillisecond(), 0);
    EXPECT_LE(pipeline.constructionMillisecond(), 999);
}

TEST(StrovanRenderPipeline, StageListsPerDisplayMode)
{
    using P = PreviewDisplayParams;
    struct Case
    {
        MediaParams params;
        int purpose;
        QString expected;
        bool noRestore;
    };
    MediaParams cleared = withLayers(2, P::SharpenAmountView, 0);
    StrokeList empty;
    empty.setUntouched(false);
    cleared.setValueInLayer(0, k("BRst"), QVariant::fromValue(empty));
    const Case cases[] = {
        {withLayers(2), 0, "Unpack0 " + kLayer0 + " " + kLayer1 + " Pack99", false},
        {withLayers(2), 11,
         QString("Unpack0 " + kLayer0 + " " + kLayer1 + " Pack99")
             .replace("LayerBlender0", "SetLayerImageMask0 LayerBlender0")
             .replace("LayerBlender1", "SetLayerImageMask1 LayerBlender1"),
         false},
        {withLayers(2, P::BlackClipOverlay), 0, "Unpack0 " + kLayer0 + " " + kLayer1 + " ClipWarning0 Pack99", false},
        {withLayers(2, P::ModePVit), 0, "Unpack0 " + kLayer0 + " " + kLayer1 + " Pack99", false},
        {withLayers(2, P::LayerMask, 1), 0, "Unpack0 " + kLayer0 + " GenerateBaseLayer1 MaskGen1 ShowLayerMask0 Pack99",
         true},
        {withLayers(2, P::LayerMask, 0), 0,
         "Unpack0 GenerateBaseLayer0 PerspectiveCorrection0 " + kLayer1 + " SpotFix0 MaskGen0 ShowLayerMask0 Pack99",
         true},
        // A layer to show beyond the last layer counts as none.
        {withLayers(2, P::LayerMask, 5), 0, "Unpack0 " + kLayer0 + " " + kLayer1 + " Pack99", true},
        {withLayers(2, P::SharpenAmountView, 2), 0, "Unpack0 " + kLayer0 + " " + kLayer1 + " Pack99", false},
        {withLayers(2, P::LayerMask, -1), 0, "Unpack0 " + kLayer0 + " " + kLayer1 + " Pack99", true},
        {withLayers(2, P::ModeBKpv, 1), 0, "Unpack0 " + kLayer0 + " GenerateBaseLayer1 Pack99", true},
        {withLayers(2, P::SharpenAmountView, 0), 0,
         "Unpack0 GenerateBaseLayer0 MaskGen0 TempTintDetail0 ShadowsHighlightsBasicPanel0 BasicPanel0 "
         "PerspectiveCorrection0 LayerBlender0 "
             + kLayer1 + " Pack99",
         false},
        {cleared, 0, "Unpack0 GenerateBaseLayer0 MaskGen0 PerspectiveCorrection0 LayerBlender0 " + kLayer1 + " Pack99",
         false},
        {withLayers(2, P::SharpenRadiusView, 1), 0,
         "Unpack0 " + kLayer0
             + " GenerateBaseLayer1 MaskGen1 TempTintDetail1 ShadowsHighlightsBasicPanel1 BasicPanel1 "
               "PerspectiveCorrection1 LayerBlender1 Pack99",
         false},
        {withLayers(2, P::BokehFocusMask), 0, "Bokeh0 Pack99", false},
    };
    for (const Case& c : cases) {
        StrovanRenderPipeline pipeline;
        EXPECT_EQ(stageList(pipeline, c.params, c.purpose).toStdString(), c.expected.toStdString());
        EXPECT_EQ(pipeline.restoreBlocked, c.noRestore) << c.expected.toStdString();
    }
    // A second build replaces the whole list.
    StrovanRenderPipeline pipeline;
    stageList(pipeline, withLayers(2));
    EXPECT_EQ(stageList(pipeline, withLayers(1, P::BokehFocusMask)), QStringLiteral("Bokeh0 Pack99"));
}

TEST(StrovanRenderPipeline, StageConstruction)
{
    StrovanFilter filter;
    ParameterRegistry::ScopedOverride registry;
    filter.declareParameters();
    StrovanRenderPipeline pipeline;
    const auto blender = StrovanStages::layerBlender(&pipeline, 2);
    EXPECT_EQ(blender->parameterKeys,
              (QList<int>{k("kDCP"), k("BKpm"), k("PDls"), k("BRen"), k("BRst"), k("PRbr"), k("OvIn"), k("LyIn"),
                          k("LyVi")}));
    EXPECT_EQ(blender->cacheKey(), QStringLiteral("LayerBlender2"));
    EXPECT_EQ(StrovanStages::defringe(&pipeline)->cacheKey(), QStringLiteral("Defringe0"));
    EXPECT_FALSE(StrovanStages::defringe(&pipeline)->cacheable);
    const PackStage pack(&pipeline);
    EXPECT_EQ(pack.layer, 99);
    EXPECT_FALSE(pack.cacheable);
    const UnpackStage unpack(&pipeline);
    EXPECT_TRUE(unpack.cacheable);
    EXPECT_TRUE(unpack.parameterKeys.isEmpty());
    EXPECT_EQ(StrovanStages::generateBaseLayer(&pipeline, 1)->parameterKeys,
              (QList<int>{k("BScn"), k("BKpm"), k("LyIn"), k("OvIn"), k("LyVi"), k("BnBW"), k("FiMO"), k("SptF")}));
}

TEST(StrovanRenderPipeline, ResumePoint)
{
    const ResumeCase cases[] = {
        // Restorable up to StrovanRender1 with LayerBlender1 stale: 18 and 17 are rejected
        // (Defringe at 16 belongs to layer 0), 15 is accepted with its base layer at 12.
        {upTo(19, {20}), 15, {18, 17, 19}},
        // TempTintDetail1 stale: the newest layer blend.
        {upTo(12), 11, {11}},
        // Nothing cached, and a stale unpack.
        {{}, -1, {}},
        {upTo(21, {0}), -1, {}},
    };
    for (const ResumeCase& c : cases)
        checkResume(c);
}

TEST(StrovanRenderPipeline, BlockSidesAndBlocks)
{
    const std::int64_t gib = std::int64_t(1) << 30;
    struct Case
    {
        std::int64_t memory;
        float factor;
        int side;
    };
    const Case cases[] = {{8 * gib, 0.0f, 1920},  {8 * gib, 0.5f, 3936}, {8 * gib, 1.0f, 5232},
                          {16 * gib, 0.5f, 5568}, {64 << 20, 0.5f, 512}, {0, 1.0f, 512}};
    for (const Case& c : cases)
        EXPECT_EQ(renderBlockSize(2000, 900, c.factor, 0.1f, 0.75f, c.memory), c.side);

    const std::vector<IntRect> blocks = IntRect(0, 0, 6000, 4000).DivideIntoBlocks(1920);
    const std::vector<IntRect> expected
        = {IntRect(0, 0, 1920, 1920),    IntRect(1920, 0, 3840, 1920),    IntRect(3840, 0, 6000, 1920),
           IntRect(0, 1920, 1920, 4000), IntRect(1920, 1920, 3840, 4000), IntRect(3840, 1920, 6000, 4000)};
    EXPECT_EQ(blocks, expected);
    EXPECT_EQ(IntRect(0, 0, 6000, 4000).DivideIntoBlocks(3936), std::vector<IntRect>{IntRect(0, 0, 6000, 4000)});
}

// An out-of-range speed setting counts as its nearest end, never as a larger share of memory.
TEST(StrovanRenderPipeline, SpeedFactorIsLimited)
{
    const QString saved = SharedSettings::filePath();
    testutils::TempDir dir;
    SharedSettings::setFilePath(dir.filePath(QStringLiteral("shared.ini")));
    const IntRect region(0, 0, 200000, 200000);
    StrovanRenderPipeline pipeline;
    struct Case
    {
        int setting;
        float factor;
    };
    for (const Case& c : {Case{1000, 1.0f}, Case{-500, 0.0f}, Case{50, 0.5f}}) {
        {
            SharedSettings settings;
            settings.setValue(QStringLiteral("Favor Speed Factor"), c.setting);
        }
        const int side = renderBlockSize(2000, 900, c.factor, 0.1f, 0.75f);
        EXPECT_EQ(pipeline.SplitIntoBlocks(region, MediaParams()), region.DivideIntoBlocks(side)) << c.setting;
    }
    SharedSettings::setFilePath(saved);
}

TEST(StrovanRenderPipeline, LayerIntensity)
{
    struct Case
    {
        QVariant visible, overall, layer;
        int expected;
    };
    const Case cases[] = {
        {true, 100, 100, 100}, {true, 50, 75, 37},  {false, 100, 100, 0},
        {true, 500, 100, 100}, {true, -50, 100, 0}, {true, QStringLiteral("x"), 100, 0},
    };
    for (const Case& c : cases) {
        MediaParams params;
        params.setValue(k("LyVi"), c.visible);
        params.setValue(k("OvIn"), c.overall);
        params.setValue(k("LyIn"), c.layer);
        EXPECT_EQ(layerIntensity(params), c.expected);
    }
}

TEST(PackStage, StripsAndConversion)
{
    StrovanRenderPipeline pipeline;
    PackStage pack(&pipeline);
    struct Case
    {
        IntRect bounds;
        int tasks;
        size_t strips;
    };
    const Case cases[]
        = {{IntRect(0, 0, 1000, 500), 4, 4}, {IntRect(0, 0, 1000, 5), 16, 5}, {IntRect(0, 0, 0, 5), 4, 0}};
    for (const Case& c : cases) {
        RenderParameters params;
        params.output = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003),
                                                        c.bounds.IsEmpty() ? IntRect(0, 0, 1, 1) : c.bounds, 2, false);
        if (c.bounds.IsEmpty())
            params.output->bounds = c.bounds;
        const RenderTaskList tasks = pack.DivideIntoTasks(c.tasks, &params);
        ASSERT_EQ(tasks.size(), c.strips);
        for (size_t i = 0; i < tasks.size(); ++i) {
            auto* task = static_cast<PackStageTask*>(tasks[i].get());
            EXPECT_EQ(task->tileIndex, int(i));
            EXPECT_EQ(task->tileCount, int(c.strips));
            EXPECT_EQ(task->tile->bounds.Width(), c.bounds.Width());
        }
    }
    EXPECT_EQ(pack.RelativeCost(RenderParameters()), 0.2);

    // Equal gammas: a plain scaling; a 16-bit working image leaves the destination alone.
    const PixelOrganization org(ColorModelRGB, 3, false, 1003);
    RenderParameters params;
    params.input = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, 2, 1), 4, false);
    auto* in = reinterpret_cast<float*>(params.input->data);
    for (int i = 0; i < 6; ++i)
        in[i] = 0.5f;
    params.output = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, 2, 1), 2, false);
    params.output->maxValue = 32768;
    auto* out = reinterpret_cast<uint16_t*>(params.output->data);
    for (const auto& task : pack.DivideIntoTasks(1, &params))
        task->Run();
    EXPECT_EQ(out[0], 16384);
    params.input = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, 2, 1), 2, false);
    out[0] = 7;
    for (const auto& task : pack.DivideIntoTasks(1, &params))
        task->Run();
    EXPECT_EQ(out[0], 7);
}
