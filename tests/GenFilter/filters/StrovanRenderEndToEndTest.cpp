#include <gtest/gtest.h>

#include <QMap>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    MemoryCache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 0) {}
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int stageNumber,
                                                  const QString& cacheKey, int) override
    {
        return entries.value(makeKey(stageNumber, cacheKey));
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int stageNumber,
               const QString& cacheKey, int) override
    {
        entries.insert(makeKey(stageNumber, cacheKey), entry);
        ++stores;
    }
    QMap<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
    int stores = 0;
};

std::shared_ptr<KSImageBuffer> gradient16(int w, int h)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003), IntRect(0, 0, w, h),
                                                 2, false);
    image->maxValue = 65535;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->PixelAddress(0, y));
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint16_t(1000 + 900 * x);
            row[3 * x + 1] = uint16_t(2000 + 700 * y);
            row[3 * x + 2] = uint16_t(30000);
        }
    }
    return image;
}

// Records where each render resumed.
class RecordingPipeline : public StrovanRenderPipeline
{
public:
    void FindResumePoint(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                         const std::vector<IntRect>& stageRects, int& lastStage,
                         std::shared_ptr<KSImageBuffer>& restored, QList<int>& stageList) override
    {
        StrovanRenderPipeline::FindResumePoint(cache, params, stageRects, lastStage, restored, stageList);
        resumedAfter = lastStage;
    }
    int resumedAfter = -2;
};

struct Rendered
{
    KSResult result;
    std::shared_ptr<KSImageBuffer> output;
    int pipelineStages;
    int resumedAfter;
};

Rendered render(const MediaParams& params, const std::shared_ptr<KSImageBuffer>& source,
                ActiveItemRenderCacheInterface* cache)
{
    auto destination = std::make_shared<KSImageBuffer>(source->organization, source->bounds, 2, false);
    destination->maxValue = 65535;
    RenderContext context(nullptr, 1, 2, params, false, false, false, source->bounds, source->bounds, source->bounds,
                          source->bounds, 0, 0, source, nullptr, destination, cache);
    auto recording = std::make_shared<RecordingPipeline>();
    std::shared_ptr<RenderPipeline> pipeline = recording;
    const KSResult result = RunSinglePipeline(context, pipeline);
    return {result, destination, int(pipeline->stages.size()), recording->resumedAfter};
}

} // namespace

// A 16-bit image goes through the whole ordered stage list for every display mode and layer
// count and comes out written.
TEST(StrovanRenderEndToEnd, EveryModeAndLayerCount)
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    filter.declareParameters();
    const auto source = gradient16(24, 16);
    using P = PreviewDisplayParams;
    for (int layers : {1, 2, 3}) {
        for (P::DisplayMode mode : {P::Normal, P::BokehFocusMask, P::ModeBKpv, P::LayerMask, P::BlackClipOverlay,
                                    P::WhiteClipOverlay, P::BothClipOverlays, P::BlackClipView, P::WhiteClipView,
                                    P::SharpenMaskingView, P::SharpenRadiusView, P::SharpenAmountView, P::ModePVit}) {
            MediaParams params;
            params.setCurrentLayerCreating(layers - 1);
            params.displayParams().previewForWrite().displayMode = mode;
            params.displayParams().previewForWrite().layerToShow = layers - 1;
            const Rendered r = render(params, source, nullptr);
            EXPECT_EQ(r.result, kKSResultSuccess) << "layers " << layers << " mode " << mode;
        }
    }
}

// After a slider change the render resumes after the last stage whose inputs are unchanged,
// and the change reaches the output.
TEST(StrovanRenderEndToEnd, SliderChangeResumesFromTheCache)
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    filter.declareParameters();
    const auto source = gradient16(32, 20);
    MemoryCache cache;
    MediaParams params;
    const Rendered first = render(params, source, &cache);
    ASSERT_EQ(first.result, kKSResultSuccess);
    EXPECT_GT(cache.stores, 0);

    const Rendered again = render(params, source, &cache);
    ASSERT_EQ(again.result, kKSResultSuccess);
    EXPECT_EQ(again.resumedAfter, again.pipelineStages - 2); // everything restorable up to Pack
    EXPECT_EQ(0, memcmp(first.output->data, again.output->data, size_t(first.output->rowBytes) * 20));

    params.setValue(paramKey("CFex"), 1.0);
    const Rendered brighter = render(params, source, &cache);
    ASSERT_EQ(brighter.result, kKSResultSuccess);
    EXPECT_EQ(brighter.resumedAfter, 3); // continues at BasicPanel0, the first stage that reads 'CFex'
    const auto* a = reinterpret_cast<const uint16_t*>(first.output->data);
    const auto* b = reinterpret_cast<const uint16_t*>(brighter.output->data);
    EXPECT_GT(b[0], a[0]) << a[0] << " " << b[0];
}
