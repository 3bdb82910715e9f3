#include "GenFilter/filters/StrovanStages.h"

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/BasicDetailStage.h"
#include "GenFilter/filters/BasicPanelStage.h"
#include "GenFilter/filters/BokehStage.h"
#include "GenFilter/filters/DefringeStage.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
#include "GenFilter/filters/GenerateBaseLayerStage.h"
#include "GenFilter/filters/LayerBlenderStage.h"
#include "GenFilter/filters/MaskGenerationStage.h"
#include "GenFilter/filters/PerspectiveCorrectionStage.h"
#include "GenFilter/filters/SetLayerImageMaskStage.h"
#include "GenFilter/filters/ShadowHighlightFilter.h"
#include "GenFilter/filters/ShowLayerMaskStage.h"
#include "GenFilter/filters/SpotFixStage.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr StageKey key(const char (&code)[5])
{
    return StageKey{StageKey::Key, paramKey(code)};
}

constexpr StageKey group(const char (&code)[5])
{
    return StageKey{StageKey::Group, paramKey(code)};
}

} // namespace

QList<int> stageKeyList(std::initializer_list<StageKey> entries)
{
    QList<int> keys;
    for (const StageKey& e : entries) {
        if (e.kind == StageKey::Group)
            keys += ParameterRegistry::groupMembers(e.code);
        else
            keys.append(e.code);
    }
    return keys;
}

PackStage::PackStage(RenderPipeline* owner) : RenderStage(owner, QStringLiteral("Pack"), 99, false) {}

double PackStage::RelativeCost(const RenderParameters&)
{
    return 0.2;
}

RenderTaskList PackStage::DivideIntoTasks(int tileCount, RenderParameters* params)
{
    RenderTaskList tasks;
    if (!params || !params->output || params->output->bounds.IsEmpty())
        return tasks;
    const KSImageBuffer& out = *params->output;
    const std::vector<IntRect> strips = out.bounds.DivideIntoHorizontalStrips(uint32_t(std::max(1, tileCount)));
    for (size_t i = 0; i < strips.size(); ++i)
        tasks.push_back(std::make_shared<PackStageTask>(this, params, KSImageBuffer::borrowedView(out, strips[i]),
                                                        int(i), int(strips.size())));
    return tasks;
}

void PackStageTask::Run()
{
    const std::shared_ptr<KSImageBuffer> working = parameters->input;
    if (!working || working->sampleBytes != 4 || !tile)
        return;
    const std::shared_ptr<KSImageBuffer> view = KSImageBuffer::borrowedView(*working, working->bounds);
    toFrameBuffer(*view, *tile, true);
}

namespace StrovanStages {

std::shared_ptr<RenderStage> generateBaseLayer(RenderPipeline* owner, int layer)
{
    return std::make_shared<GenerateBaseLayerStage>(owner, layer);
}

std::shared_ptr<RenderStage> tempTintDetail(RenderPipeline* owner, int layer, bool flag)
{
    return std::make_shared<TempTintDetailStage>(owner, layer, flag);
}

std::shared_ptr<RenderStage> shadowsHighlightsBasicPanel(RenderPipeline* owner, int layer)
{
    return std::make_shared<ShadowsHighlightsBasicPanelStage>(owner, layer);
}

std::shared_ptr<RenderStage> basicPanel(RenderPipeline* owner, int layer)
{
    return std::make_shared<BasicPanelStage>(owner, layer);
}

std::shared_ptr<RenderStage> bokeh(RenderPipeline* owner, int layer)
{
    return std::make_shared<BlurRenderStage>(owner, layer);
}

std::shared_ptr<RenderStage> setLayerImageMask(RenderPipeline* owner, int layer)
{
    return std::make_shared<SetLayerImageMaskStage>(owner, layer);
}

std::shared_ptr<RenderStage> layerBlender(RenderPipeline* owner, int layer)
{
    return std::make_shared<LayerBlenderStage>(owner, layer);
}

std::shared_ptr<RenderStage> defringe(RenderPipeline* owner)
{
    return std::make_shared<DefringeStage>(owner);
}

std::shared_ptr<RenderStage> spotFix(RenderPipeline* owner)
{
    return std::make_shared<SpotFixStage>(owner);
}

std::shared_ptr<RenderStage> showLayerMask(RenderPipeline* owner)
{
    return std::make_shared<ShowLayerMaskStage>(owner);
}

std::shared_ptr<RenderStage> maskGeneration(RenderPipeline* owner, int layer, const MediaParams& params)
{
    return std::make_shared<MaskGenerationStage>(owner, layer, params);
}

std::shared_ptr<RenderStage> perspectiveCorrection(RenderPipeline* owner, int index)
{
    return std::make_shared<PerspectiveCorrectionStage>(owner, index);
}

} // namespace StrovanStages
