#include "GenFilter/filters/StrovanRenderPipeline.h"

#include <algorithm>
#include <cmath>

#include <QTime>

#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/mediaitems/EditParamReader.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ClipWarningStage.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include "GenFilter/filters/ComputeBasicStatisticsPipeline.h"
#include "GenFilter/filters/StrovanRenderStage.h"
#include "GenFilter/filters/StrovanStages.h"
#include "platform/memory/PhysicalMemory.h"

namespace {

constexpr int k(const char (&code)[5])
{
    return paramKey(code);
}

class StrovanFactories : public ProductPipelineFactories
{
public:
    std::shared_ptr<ProductRenderPipeline> productPipeline() const override
    {
        return std::make_shared<StrovanRenderPipeline>();
    }
    std::shared_ptr<ProductRenderPipeline> statisticsPipeline() const override
    {
        return std::make_shared<ComputeBasicStatisticsPipeline>();
    }
};

} // namespace

void installStrovanPipelineFactories()
{
    Service<ProductPipelineFactories>::install(std::make_shared<StrovanFactories>());
}

StrovanRenderPipeline::StrovanRenderPipeline()
{
    resumable = true;
    restoreBlocked = false;
    // Renders of one pipeline repeat their grain; a new pipeline gets another pattern.
    const std::shared_ptr<GrainSeedClock> clock = Service<GrainSeedClock>::get();
    constructionMs_ = clock ? clock->millisecond() : QTime::currentTime().msec();
}

StrovanRenderPipeline::~StrovanRenderPipeline() = default;

int layerIntensity(const MediaParams& params)
{
    const QVariant visible = params.value(k("LyVi"));
    if (!visible.toBool())
        return 0;
    // Values come from files: outside 0..100 they would make a layer stronger than full and
    // their product could overflow.
    const int overall = EditParams::readInt(params, ParamRange{k("OvIn"), 100, 0, 100});
    const int layer = EditParams::readInt(params, ParamRange{k("LyIn"), 100, 0, 100});
    return overall * layer / 100;
}

bool isLayerMaskCleared(const MediaParams& params, int layer)
{
    if (!params.isValidLayerIndex(layer))
        return false;
    const MediaParamsLayer data = params.layer(layer);
    if (!data.values.contains(k("BRst")))
        return false;
    const QVariant v = data.values.value(k("BRst"));
    if (!v.canConvert<StrokeList>())
        return false;
    const StrokeList strokes = v.value<StrokeList>();
    return strokes.isEmpty() && !strokes.isUntouched();
}

void StrovanRenderPipeline::BuildStages(const MediaParams& params, int purpose)
{
    stages.clear();
    const PreviewDisplayParams& preview = params.displayParams().preview();
    const int mode = PreviewDisplayParams::displayModeKey(preview.displayMode);
    int show = -1;
    RenderPipeline* self = this;

    if (mode == k("BKpd")) {
        stages.push_back(StrovanStages::bokeh(self, params.currentLayer()));
        stages.push_back(std::make_shared<PackStage>(self));
        NumberStages();
        return;
    }
    const bool normal = mode == k("BKpp") || mode == k("PVob") || mode == k("PVow") || mode == k("PVbo")
        || mode == k("PVit") || mode == k("PVsb") || mode == k("PVsw");
    const bool sharpenView = mode == k("PVsm") || mode == k("PVsr") || mode == k("PVsa");
    if (normal) {
        restoreBlocked = false;
    } else {
        // A layer to show that the edit does not have shows none: a mask stage for a
        // missing layer would read a layer that is not there.
        show = params.isValidLayerIndex(preview.layerToShow) ? preview.layerToShow : -1;
        restoreBlocked = !sharpenView;
    }

    stages.push_back(std::make_shared<UnpackStage>(self));
    for (int i = 0; i < params.layerCount(); ++i) {
        stages.push_back(StrovanStages::generateBaseLayer(self, i));
        if (i != show) {
            stages.push_back(StrovanStages::tempTintDetail(self, i, false));
            stages.push_back(StrovanStages::shadowsHighlightsBasicPanel(self, i));
            stages.push_back(StrovanStages::basicPanel(self, i));
            stages.push_back(StrovanStages::defringe(self));
            if (i == 0)
                stages.push_back(StrovanStages::spotFix(self));
            stages.push_back(StrovanStages::bokeh(self, i));
            stages.push_back(std::make_shared<StrovanRenderStage>(self, i));
            stages.push_back(StrovanStages::maskGeneration(self, i, params));
            if (i == 0)
                stages.push_back(StrovanStages::perspectiveCorrection(self, 0));
            if (purpose == kLayerPreviewPurpose)
                stages.push_back(StrovanStages::setLayerImageMask(self, i));
            stages.push_back(StrovanStages::layerBlender(self, i));
        } else if (sharpenView) {
            stages.push_back(StrovanStages::maskGeneration(self, i, params));
            if (!isLayerMaskCleared(params, i)) {
                stages.push_back(StrovanStages::tempTintDetail(self, i, false));
                stages.push_back(StrovanStages::shadowsHighlightsBasicPanel(self, i));
                stages.push_back(StrovanStages::basicPanel(self, i));
            }
            stages.push_back(StrovanStages::perspectiveCorrection(self, i));
            stages.push_back(StrovanStages::layerBlender(self, i));
        } else if (i == 0) {
            stages.push_back(StrovanStages::perspectiveCorrection(self, 0));
        }
    }
    if (mode == k("LyMk") && show >= 0) {
        if (show == 0)
            stages.push_back(StrovanStages::spotFix(self));
        stages.push_back(StrovanStages::maskGeneration(self, show, params));
        stages.push_back(StrovanStages::showLayerMask(self));
    } else if (mode == k("PVob") || mode == k("PVow") || mode == k("PVbo") || mode == k("PVsb") || mode == k("PVsw")) {
        const GlobalDisplayParams& global = params.displayParams().global();
        stages.push_back(
            std::make_shared<ClipWarningStage>(self, mode, global.clipBlackThreshold, global.clipWhiteThreshold));
    }
    stages.push_back(std::make_shared<PackStage>(self));
    NumberStages();
}

int renderBlockSize(int referenceSide, int referenceMiB, float factor, float lowFraction, float highFraction,
                    std::int64_t memoryBytes)
{
    const float pixelsPerByte = float(referenceSide) * float(referenceSide) / (float(referenceMiB) * 1024.0f * 1024.0f);
    const float fraction = (highFraction - lowFraction) * factor + lowFraction;
    const float memory = float(std::max<std::int64_t>(memoryBytes, 0));
    int side = int(std::sqrt(pixelsPerByte * (fraction * memory)));
    side += (16 - side % 16) % 16;
    return std::max(side, 512);
}

int renderBlockSize(int referenceSide, int referenceMiB, float factor, float lowFraction, float highFraction)
{
    return renderBlockSize(referenceSide, referenceMiB, factor, lowFraction, highFraction,
                           platform::memory::physicalMemoryBytes());
}

std::vector<IntRect> StrovanRenderPipeline::SplitIntoBlocks(const IntRect& inputRect, const MediaParams&)
{
    SharedSettings settings;
    // Out of range the fraction would leave 10..75 % of memory and the side could overflow.
    const int percent = std::clamp(settings.value(SettingsKeys::FavorSpeedFactor, 50).toInt(), 0, 100);
    const float factor = float(percent) * 0.01f;
    const int side = renderBlockSize(2000, 900, factor, 0.1f, 0.75f);
    return inputRect.DivideIntoBlocks(side);
}

IntRect StrovanRenderPipeline::InputRectForOutputRect(const IntRect& outputRect, const IntRect&, const MediaParams&,
                                                      double)
{
    return outputRect;
}

void StrovanRenderPipeline::FindResumePoint(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                            const std::vector<IntRect>& stageRects, int& lastStage,
                                            std::shared_ptr<KSImageBuffer>& restored, QList<int>& stageList)
{
    lastStage = -1;
    restored.reset();
    stageList.clear();
    if (!cache.hasItem())
        return;
    const int count = int(stages.size());
    const auto rectAt
        = [&stageRects](int i) { return size_t(i) < stageRects.size() ? stageRects[size_t(i)] : IntRect(); };
    int last = -1;
    std::vector<std::pair<int, std::shared_ptr<KSImageBuffer>>> candidates;
    for (int i = 0; i < count; ++i) {
        RenderStage& stage = *stages[size_t(i)];
        if (stage.name.contains(QLatin1String("MaskGen")))
            continue;
        if (stage.name == QLatin1String("GenerateBaseLayer") || !stage.cacheable)
            continue;
        std::shared_ptr<ActiveImageCacheEntry> entry;
        if (!stage.RestoreFromCache(cache, params, rectAt(i), entry))
            break;
        last = i;
        if (entry && entry->image && !entry->imageMissing)
            candidates.emplace_back(i, entry->image);
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const int p = it->first;
        const RenderStage& stage = *stages[size_t(p)];
        bool accept = stage.name == QLatin1String("LayerBlender") || stage.name == QLatin1String("Unpack");
        for (int j = p - 1; !accept && j >= 0 && stages[size_t(j)]->layer == stage.layer; --j) {
            RenderStage& before = *stages[size_t(j)];
            if (before.name != QLatin1String("GenerateBaseLayer"))
                continue;
            std::shared_ptr<ActiveImageCacheEntry> probe;
            if (before.RestoreFromCache(cache, params, rectAt(j), probe))
                accept = true;
            break;
        }
        if (accept) {
            lastStage = p;
            restored = it->second;
            break;
        }
    }
    if (last < 0)
        return;
    const RenderStage& at = *stages[size_t(last)];
    if (at.name == QLatin1String("LayerBlender")) {
        stageList.append(last);
        return;
    }
    for (int j = last; j >= 0 && stages[size_t(j)]->layer == at.layer; --j)
        stageList.append(j);
    for (int j = last + 1; j < count && stages[size_t(j)]->layer == at.layer; ++j) {
        if (stages[size_t(j)]->name.contains(QLatin1String("MaskGen")))
            stageList.append(j);
    }
}
