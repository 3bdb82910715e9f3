#include "GenFilter/filters/MaskGenerationStage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QRect>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/mediaitems/LCHzone.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/LayerTileTasks.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

const int kStrokesKey = paramKey("BRst");
// Later stages may read a little around what they produce.
constexpr int kInputMargin = 10;

PixelOrganization maskOrganization()
{
    return PixelOrganization(ColorModelGray, 1, false, kColorSpaceNone);
}

const std::shared_ptr<KSImageBuffer>& noColour()
{
    static const std::shared_ptr<KSImageBuffer> none = std::make_shared<KSImageBuffer>(
        PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), IntRect(), 4, false);
    return none;
}

// The pixels a rectangle of the item geometry touches, within limit. Items come from
// files: edges far outside any image are clamped before they become ints, and an extent
// that is not a number covers nothing.
IntRect pixelRect(const QRectF& r, const IntRect& limit)
{
    const double edges[4]
        = {std::floor(r.left()), std::floor(r.top()), std::ceil(r.left() + r.width()), std::ceil(r.top() + r.height())};
    for (double e : edges)
        if (std::isnan(e))
            return IntRect();
    if (!(r.width() > 0.0) || !(r.height() > 0.0))
        return IntRect();
    const auto clampTo = [](double v, int low, int high) { return int(std::clamp(v, double(low), double(high))); };
    const IntRect out(clampTo(edges[0], limit.left, limit.right), clampTo(edges[1], limit.top, limit.bottom),
                      clampTo(edges[2], limit.left, limit.right), clampTo(edges[3], limit.top, limit.bottom));
    return out.IsEmpty() ? IntRect() : out;
}

// The kept rectangle: inclusive right and bottom one less than the exclusive ones.
QRect toKeptRect(const IntRect& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

IntRect fromKeptRect(const QRect& r)
{
    const IntRect out(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    return out.IsEmpty() ? IntRect() : out;
}

} // namespace

MaskGenerationStage::MaskGenerationStage(RenderPipeline* owner, int stageLayer, const MediaParams& params)
    : RenderStage(owner, QStringLiteral("MaskGen"), stageLayer, true), pendingStrokes(true)
{
    parameterKeys = {kStrokesKey};
    // The same colour range the generator weighs by: the set's one pod, under any key.
    const StrokeList list = layerStrokes(params, stageLayer);
    if (const std::shared_ptr<const LCHpod> pod = list.colorConstraints().solePod()) {
        LCHzone zone(*pod);
        zone.setSensitivity(float(list.colorConstraints().sensitivity()));
        if (zone.isRestricted())
            name = QStringLiteral("ColorConstrain_") + name;
    }
}

StrokeList MaskGenerationStage::layerStrokes(const MediaParams& params, int layer)
{
    const QVariant v = params.valueInLayer(kStrokesKey, layer);
    if (v.userType() == qMetaTypeId<StrokeList>())
        return v.value<StrokeList>();
    return StrokeList(true);
}

StrovanRenderPipeline* MaskGenerationStage::layerState() const
{
    return dynamic_cast<StrovanRenderPipeline*>(pipeline);
}

RenderTaskList MaskGenerationStage::DivideIntoTasks(int, RenderParameters*)
{
    return {};
}

IntRect MaskGenerationStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&, const RenderParameters&,
                                                    IntRect&)
{
    return outputRect.Expanded(kInputMargin);
}

double MaskGenerationStage::RelativeCost(const RenderParameters&)
{
    return 0.5;
}

bool MaskGenerationStage::RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                           const IntRect& outputRect, std::shared_ptr<ActiveImageCacheEntry>& entry)
{
    // The mask never replaces the working image.
    entry.reset();
    satisfied_ = false;
    StrovanRenderPipeline* state = layerState();
    if (!state)
        return false;
    const StrokeList list = layerStrokes(params.parameters, layer);
    state->layerMask.reset();
    state->layerMaskUntouched = list.isUntouched();
    state->layerMaskRect = IntRect();
    drawPending = true;
    const std::shared_ptr<ActiveImageCacheEntry> found
        = cache.lookup(params.outputBounds, outputRect, index, cacheKey(), -1);

    if (list.isEmpty()) {
        // Nothing to draw; a kept mask is replaced by none once, so that the cache learns it.
        drawPending = found && found->image;
        satisfied_ = !drawPending;
        return satisfied_;
    }

    fullRedraw = true;
    const bool constrained = list.colorConstraints().isInUse();
    // A colour-range mask is weighed against the image below the layer, which an earlier
    // stage that rendered again has changed.
    const bool baseChanged = pipeline && pipeline->restoreBlocked;
    if (!found || found->imageMissing || !found->image || (constrained && baseChanged))
        return false;
    const QList<QVariant> kept = found->state.toList();
    if (kept.size() != 3 || kept.at(0).userType() != qMetaTypeId<StrokeList>())
        return false;
    const StrokeList drawn = kept.at(0).value<StrokeList>();
    if (drawn.isEmpty())
        return false;

    if (drawn == list) {
        state->layerMask = found->image;
        state->layerMaskRect = fromKeptRect(kept.at(1).toRect());
        state->layerMaskUntouched = kept.at(2).toBool();
        fullRedraw = false;
        drawPending = false;
        stageInfo.insert(QStringLiteral("CacheHit"), true);
        satisfied_ = true;
        return true;
    }
    // Only plain painting continues a kept mask: colour weights and feathering act on the
    // whole mask, and a mask kept over another region does not cover this one.
    if (constrained || !(found->image->bounds == params.outputRegion) || !pendingStrokes.setDifference(drawn, list))
        return false;
    state->layerMask = found->image;
    state->layerMaskUntouched = kept.at(2).toBool();
    const IntRect added = pixelRect(pendingStrokes.boundingRect(params.outputBounds), params.outputRegion);
    state->layerMaskRect = fromKeptRect(kept.at(1).toRect()).Union(added).Intersection(params.outputRegion);
    fullRedraw = false;
    return false;
}

void MaskGenerationStage::preparePass(RenderParameters& params)
{
    const StrovanRenderPipeline* state = layerState();
    colour = state && state->layerBase ? state->layerBase : noColour();
    pass = MaskPass();
    pass.dabs = LayerMaskGenerator::prepareDabs(pendingStrokes, params.outputBounds);
    // Without a colour range the test is never asked; with one, every task shares its answer.
    pass.grey = pendingStrokes.colorConstraints().solePod() ? LayerMaskGenerator::isGrey(*colour) : true;
}

KSResult MaskGenerationStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                                      ActiveItemRenderCacheInterface& cache)
{
    if (satisfied_)
        return kKSResultSuccess;
    StrovanRenderPipeline* state = layerState();
    if (!state) {
        logMessage(QStringLiteral("MaskGen: the stage needs the product pipeline's layer state"));
        return kKSResultFailure;
    }
    // Between renders the stage holds nothing, whatever way Process ends.
    struct PassEnd
    {
        MaskGenerationStage& stage;
        ~PassEnd()
        {
            stage.pendingStrokes.clear();
            stage.colour.reset();
            stage.blurSource.reset();
            stage.pass = MaskPass();
        }
    } passEnd{*this};

    params.parameters.setCurrentLayer(layer);
    const StrokeList list = layerStrokes(params.parameters, layer);
    if (list.isEmpty()) {
        state->layerMask.reset();
        state->layerMaskRect = IntRect();
        return kKSResultSuccess;
    }
    if (fullRedraw) {
        pendingStrokes = list;
        state->layerMaskUntouched = list.isUntouched();
        const IntRect bounds = pixelRect(pendingStrokes.boundingRect(params.outputBounds), params.outputRegion);
        if (bounds.IsEmpty()) {
            state->layerMask.reset();
            state->layerMaskRect = IntRect();
            return kKSResultSuccess;
        }
        state->layerMaskRect = bounds;
        // Every strip is cleared by its task.
        state->layerMask = std::make_shared<KSImageBuffer>(maskOrganization(), params.outputRegion, 2, false);
    } else if (drawPending && state->layerMask) {
        // The kept mask is still the cache's (and a layer result's) image of the old list,
        // and an aborted pass must leave it as it was: draw on a copy.
        state->layerMask = state->layerMask->clone();
    }
    if (!drawPending || !state->layerMask)
        return kKSResultSuccess;

    preparePass(params);
    RenderTaskList tasks = CreateTileTasks<MaskGenerationStageTask>(params.tileCount, &params, *state->layerMask, this);
    KSResult result = ProcessTasks(sink, cache, tasks);
    if (result != kKSResultSuccess)
        return result;

    blur.configure(pendingStrokes.colorConstraints().feathering());
    if (blur.blurs()) {
        // Strips read rows around them: all read the mask as drawn, none another's output.
        blurSource = state->layerMask->clone();
        tasks = CreateTileTasks<MaskGenerationStage_BlurTask>(params.tileCount, &params, *state->layerMask, this);
        result = ProcessTasks(sink, cache, tasks);
    }
    return result;
}

void MaskGenerationStage::StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                       const std::shared_ptr<KSImageBuffer>&)
{
    if (satisfied_)
        return;
    const StrovanRenderPipeline* state = layerState();
    if (!state)
        return;
    const StrokeList list = layerStrokes(params.parameters, layer);
    const QList<QVariant> kept
        = {QVariant::fromValue(list), toKeptRect(state->layerMaskRect), QVariant(state->layerMaskUntouched)};
    cache.store(makeRenderCacheEntry(state->layerMask, kept), params.outputBounds, index, cacheKey(), -1);
    if (state->layerMask)
        stageInfo.insert(QStringLiteral("CacheHit"), false);
    // Unlike the default store this leaves later stages their cache: the blending stage
    // sees a changed mask through its own keys.
}

void MaskGenerationStageTask::Run()
{
    parameters->abortTester->CheckAbort();
    auto* owner = static_cast<MaskGenerationStage*>(stage);
    SingleChannelImage<uint16_t> strip(*tile);
    LayerMaskGenerator::generateMask(owner->pendingStrokes, strip, parameters->outputBounds, *parameters->abortTester,
                                     owner->fullRedraw, *owner->colour, &owner->pass);
}

void MaskGenerationStage_BlurTask::Run()
{
    parameters->abortTester->CheckAbort();
    const auto* owner = static_cast<const MaskGenerationStage*>(stage);
    if (!owner->blur.blurs() || !owner->blurSource)
        return;
    if (!owner->blur.apply(*owner->blurSource, *tile))
        throw std::runtime_error("the mask blur refused the mask");
}
