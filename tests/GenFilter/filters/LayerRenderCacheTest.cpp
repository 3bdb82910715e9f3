#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QMap>

#include "FrameworkLib/mediaitems/FillMaskSolid.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

int k(const char (&code)[5])
{
    return paramKey(code);
}

class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    explicit MemoryCache(int kind = 0) : ActiveItemRenderCacheInterface(QUuid::createUuid(), kind) {}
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
    std::shared_ptr<ActiveImageCacheEntry> cachedEntry(int stageNumber, const QString& cacheKey) override
    {
        return entries.value(makeKey(stageNumber, cacheKey));
    }
    QMap<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
};

std::shared_ptr<KSImageBuffer> gradient16(int w, int h)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, 1003), IntRect(0, 0, w, h),
                                                 2, false);
    image->maxValue = 65535;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image->PixelAddress(0, y));
        for (int x = 0; x < w; ++x) {
            row[3 * x] = uint16_t(1000 + 1900 * x);
            row[3 * x + 1] = uint16_t(2000 + 2700 * y);
            row[3 * x + 2] = uint16_t(30000 - 500 * x);
        }
    }
    return image;
}

QByteArray render(const MediaParams& params, const std::shared_ptr<KSImageBuffer>& source,
                  ActiveItemRenderCacheInterface* cache, int kind = 0)
{
    auto destination = std::make_shared<KSImageBuffer>(source->organization, source->bounds, 2, false);
    destination->maxValue = 65535;
    RenderContext context(nullptr, 1, 3, params, false, false, false, source->bounds, source->bounds, source->bounds,
                          source->bounds, 0, kind, source, nullptr, destination, cache);
    std::shared_ptr<RenderPipeline> pipeline = std::make_shared<StrovanRenderPipeline>();
    const KSResult result = RunSinglePipeline(context, pipeline);
    EXPECT_EQ(result, kKSResultSuccess);
    QByteArray bytes;
    for (int y = source->bounds.top; y < source->bounds.bottom; ++y)
        bytes.append(reinterpret_cast<const char*>(destination->PixelAddress(0, y)), source->bounds.Width() * 6);
    return bytes;
}

QVariant painted(bool withFill)
{
    StrokeList list(!withFill);
    if (withFill)
        list.append(QVariant::fromValue(FillMaskSolid(100)));
    return QVariant::fromValue(list);
}

} // namespace

// Every edit of a two-layer render, resumed from the render cache, gives the picture an
// uncached render gives: the bases, the blends and the stages between keep no stale image.
TEST(LayerRenderCache, EditsMatchAnUncachedRender)
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    filter.declareParameters();
    const auto source = gradient16(20, 12);
    MediaParams params;
    params.setCurrentLayerCreating(1);
    params.setValueInLayer(1, k("LyIn"), 60);
    params.setValueInLayer(1, k("CFex"), 1.0);
    params.setCurrentLayer(1);

    using P = PreviewDisplayParams;
    SpotFixInfoList spots;
    spots.append(SpotFixInfo());
    struct Edit
    {
        const char* name;
        std::function<void(MediaParams&)> apply;
    };
    const Edit edits[] = {
        {"first render", [](MediaParams&) {}},
        {"base exposure", [](MediaParams& p) { p.setValueInLayer(0, k("CFex"), 0.5); }},
        {"painting", [](MediaParams& p) { p.setValueInLayer(1, k("BRst"), painted(true)); }},
        {"undo", [](MediaParams& p) { p.setValueInLayer(1, k("BRst"), painted(false)); }},
        {"black and white look", [](MediaParams& p) { p.setValueInLayer(1, k("FiMO"), k("e4bw")); }},
        {"blend with colour", [](MediaParams& p) { p.setValueInLayer(1, k("BnBW"), false); }},
        {"blend with grey", [](MediaParams& p) { p.setValueInLayer(1, k("BnBW"), true); }},
        {"basic off", [](MediaParams& p) { p.setValueInLayer(1, k("BScn"), false); }},
        {"colour look", [](MediaParams& p) { p.setValueInLayer(1, k("FiMO"), k("e4cf")); }},
        {"spots", [&spots](MediaParams& p) { p.setValueInLayer(0, k("SptF"), QVariant::fromValue(spots)); }},
        {"layer intensity", [](MediaParams& p) { p.setValueInLayer(1, k("LyIn"), 30); }},
        {"overall intensity", [](MediaParams& p) { p.setValueInLayer(1, k("OvIn"), 80); }},
        {"base exposure again", [](MediaParams& p) { p.setValueInLayer(0, k("CFex"), 0.8); }},
        {"full strength",
         [](MediaParams& p) {
             p.setValueInLayer(1, k("LyIn"), 100);
             p.setValueInLayer(1, k("OvIn"), 100);
         }},
        {"basic on at full strength", [](MediaParams& p) { p.setValueInLayer(1, k("BScn"), true); }},
        {"base exposure at full strength", [](MediaParams& p) { p.setValueInLayer(0, k("CFex"), 0.2); }},
        {"layer hidden", [](MediaParams& p) { p.setValueInLayer(1, k("LyVi"), false); }},
        {"mask display of layer 0",
         [](MediaParams& p) {
             p.setValueInLayer(1, k("LyVi"), true);
             p.displayParams().previewForWrite().displayMode = P::LayerMask;
             p.displayParams().previewForWrite().layerToShow = 0;
         }},
        {"mask display of layer 1", [](MediaParams& p) { p.displayParams().previewForWrite().layerToShow = 1; }},
        {"normal display", [](MediaParams& p) { p.displayParams().previewForWrite().displayMode = P::Normal; }},
    };
    MemoryCache cache;
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        e.apply(params);
        const QByteArray cached = render(params, source, &cache);
        const QByteArray fresh = render(params, source, nullptr);
        EXPECT_TRUE(cached == fresh);
    }
}

// The render of every layer's image and mask hands both for each layer; a handed mask keeps
// its samples after later renders paint the layer again.
TEST(LayerRenderCache, HandedMasksStayAsHanded)
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    filter.declareParameters();
    const auto source = gradient16(16, 10);
    MediaParams params;
    params.setCurrentLayerCreating(1);
    params.setValueInLayer(1, k("LyIn"), 70);

    MemoryCache cache(StrovanRenderPipeline::kLayerPreviewPurpose);
    render(params, source, &cache, StrovanRenderPipeline::kLayerPreviewPurpose);
    ASSERT_EQ(cache.layerImages.size(), 2);
    ASSERT_EQ(cache.layerMasks.size(), 2);
    const auto handed = cache.layerMasks.value(1)->image;
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(handed->PixelAddress(3, 3)), 22937);
    const auto snapshot = handed->clone();

    params.setValueInLayer(1, k("BRst"), painted(true));
    render(params, source, &cache, StrovanRenderPipeline::kLayerPreviewPurpose);
    params.setValueInLayer(1, k("BRst"), painted(false));
    render(params, source, &cache, StrovanRenderPipeline::kLayerPreviewPurpose);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(0, std::memcmp(handed->PixelAddress(0, y), snapshot->PixelAddress(0, y), 16 * 2)) << y;
}
