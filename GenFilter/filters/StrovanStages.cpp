#include "GenFilter/filters/StrovanStages.h"

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/BasicDetailStage.h"
#include "GenFilter/filters/BasicPanelStage.h"
#include "GenFilter/filters/FilmSimulatorUtils.h"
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

std::shared_ptr<RenderStage> passThrough(RenderPipeline* owner, const char* name, int layer, bool cacheable,
                                         std::initializer_list<StageKey> keys)
{
    return std::make_shared<PassThroughStage>(owner, QString::fromLatin1(name), layer, cacheable, stageKeyList(keys));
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

PassThroughStage::PassThroughStage(RenderPipeline* owner, const QString& stageName, int stageLayer, bool mayCache,
                                   const QList<int>& keys)
    : RenderStage(owner, stageName, stageLayer, mayCache)
{
    parameterKeys = keys;
}

RenderTaskList PassThroughStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

KSResult PassThroughStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                   ActiveItemRenderCacheInterface&)
{
    // The working image itself is the output, so that a stored output can be resumed from.
    if (!params.output)
        params.output = params.input;
    if (sink)
        sink->SetProgress(1.0);
    return kKSResultSuccess;
}

namespace {

// One strip of the source into the working image: the tone encoding exchanged for ProPhoto
// sources, a colour transform for the others.
class UnpackStripTask : public TileRenderStageTask
{
public:
    UnpackStripTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
                    int count, std::shared_ptr<ColorManager::ColorTransformWrapper> transform)
        : TileRenderStageTask(owner, params, std::move(tileView), index, count), transform_(std::move(transform))
    {}
    void Run() override
    {
        const KSImageBuffer& source = *parameters->input;
        if (!transform_) {
            fromFrameBuffer(source, *tile);
            return;
        }
        KSImageBuffer encoded(source.organization, tile->bounds, 4, false);
        encoded.maxValue = 1;
        fromFrameBuffer(source, encoded);
        if (!ColorManager::transformImage(*transform_, encoded, *tile))
            throw std::runtime_error("Unpack: colour transform refused the layout");
    }

private:
    std::shared_ptr<ColorManager::ColorTransformWrapper> transform_;
};

} // namespace

UnpackStage::UnpackStage(RenderPipeline* owner) : RenderStage(owner, QStringLiteral("Unpack"), 0, true) {}

RenderTaskList UnpackStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

KSResult UnpackStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                              ActiveItemRenderCacheInterface& cache)
{
    if (!params.input)
        return kKSResultFailure;
    const KSImageBuffer& source = *params.input;
    IntRect rect = params.stageOutputRect;
    rect.Intersect(source.bounds);
    if (rect.IsEmpty())
        rect = source.bounds;
    // The working space of every later stage: linear ProPhoto floats, 0..1.
    PixelOrganization linear = source.organization;
    linear.iccProfile.reset();
    linear.colorSpace = kColorSpaceLinearProPhoto;
    auto working = std::make_shared<KSImageBuffer>(linear, rect, 4, false);
    working->maxValue = 1;
    const int space = source.organization.colorSpace;
    if (space == kColorSpaceLinearCamera) {
        // Raw data: the camera's colour specification at the chosen white, through the
        // detail stage's linear conversion, then interleaved.
        linear.colorChannels = 3;
        linear.channelCount = 3 + (linear.hasOpacity ? 1 : 0);
        linear.colorModel = ColorModelRGB;
        working = std::make_shared<KSImageBuffer>(linear, rect, 4, false);
        working->maxValue = 1;
        BasicDetailStage converter(pipeline, layer, true);
        RenderParameters step = params;
        step.input = params.input;
        step.stageOutputRect = rect;
        step.output = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelPlanar, 3, false, kColorSpaceNone),
                                                      rect, 4, false);
        const KSResult converted = BasicDetailStage::ConvertAbcToLinearProPhotoTask(converter, step, sink, cache);
        if (converted != kKSResultSuccess)
            return converted;
        if (!working->CopyFrom(rect, *step.output))
            return kKSResultFailure;
        working->organization.extraData = source.organization.extraData;
    } else {
        // Strips in parallel: each converts its own rows.
        ColorManager& cm = ColorManager::instance();
        std::shared_ptr<ColorManager::ColorTransformWrapper> transform;
        if (space != kColorSpaceProPhoto && space != kColorSpaceLinearProPhoto) {
            transform = cm.getTransformSameFormat(cm.profileForColorSpace(source.organization),
                                                  cm.builtInProfile(kColorSpaceLinearProPhoto), 4, -1,
                                                  source.organization.hasOpacity, 0, true);
            if (!transform) {
                logMessage(QStringLiteral("Unpack: no conversion from colour space %1 to linear ProPhoto").arg(space));
                return kKSResultFailure;
            }
        }
        RenderTaskList tasks;
        const std::vector<IntRect> strips = rect.DivideIntoHorizontalStrips(uint32_t(std::max(1, params.tileCount)));
        for (size_t i = 0; i < strips.size(); ++i)
            tasks.push_back(std::make_shared<UnpackStripTask>(this, &params, makeBufferView(*working, strips[i]),
                                                              int(i), int(strips.size()), transform));
        const KSResult converted = ProcessTasks(sink, cache, tasks);
        if (converted != kKSResultSuccess)
            return converted;
    }
    params.output = working;
    if (sink)
        sink->SetProgress(1.0);
    return kKSResultSuccess;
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
    return passThrough(
        owner, "GenerateBaseLayer", layer, true,
        {key("BScn"), key("BKpm"), key("LyIn"), key("OvIn"), key("LyVi"), key("BnBW"), key("FiMO"), key("SptF")});
}

std::shared_ptr<RenderStage> tempTintDetail(RenderPipeline* owner, int layer, bool flag)
{
    auto stage = passThrough(owner, "TempTintDetail", layer, true,
                             {group("AllG"), key("BScn"), key("CFte"), key("CFti"), group("Detl")});
    stage->stageInfo.insert(QStringLiteral("Flag"), flag);
    return stage;
}

std::shared_ptr<RenderStage> shadowsHighlightsBasicPanel(RenderPipeline* owner, int layer)
{
    return passThrough(owner, "ShadowsHighlightsBasicPanel", layer, true, {group("AllG"), group("Detl")});
}

std::shared_ptr<RenderStage> basicPanel(RenderPipeline* owner, int layer)
{
    return std::make_shared<BasicPanelStage>(owner, layer);
}

std::shared_ptr<RenderStage> bokeh(RenderPipeline* owner, int layer)
{
    return passThrough(owner, "Bokeh", layer, true, {group("AllG"), group("Bokh"), group("Inty")});
}

std::shared_ptr<RenderStage> setLayerImageMask(RenderPipeline* owner, int layer)
{
    return passThrough(owner, "SetLayerImageMask", layer, false, {});
}

std::shared_ptr<RenderStage> layerBlender(RenderPipeline* owner, int layer)
{
    return passThrough(owner, "LayerBlender", layer, true,
                       {group("AllG"), group("Brsh"), group("Inty"), group("LyGr")});
}

std::shared_ptr<RenderStage> defringe(RenderPipeline* owner)
{
    return passThrough(owner, "Defringe", 0, false, {});
}

std::shared_ptr<RenderStage> spotFix(RenderPipeline* owner)
{
    return passThrough(owner, "SpotFix", 0, true, {});
}

std::shared_ptr<RenderStage> showLayerMask(RenderPipeline* owner)
{
    return passThrough(owner, "ShowLayerMask", 0, true, {});
}

std::shared_ptr<RenderStage> maskGeneration(RenderPipeline* owner, int layer)
{
    return passThrough(owner, "MaskGen", layer, true, {key("BRst")});
}

std::shared_ptr<RenderStage> perspectiveCorrection(RenderPipeline* owner, int index)
{
    return passThrough(owner, "PerspectiveCorrection", index, true, {group("AllG"), group("Detl")});
}

} // namespace StrovanStages
