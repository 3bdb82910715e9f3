#include "FrameworkLib/render/RenderPipelineRunner.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FrameworkLib/core/SettingsKeys.h"
#include "FrameworkLib/settings/SharedSettings.h"
#include <QElapsedTimer>

#include "FrameworkLib/core/ApplicationLog.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/ProgressAbortDelegate.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderInBlocksProgress.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderResult.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "FrameworkLib/util/Orientation.h"
#include "kslib/KSImageBuffer.h"

namespace {

const QString& profileRenderStageKey()
{
    static const QString key = SettingsKeys::FilterDialog + QLatin1Char('/') + SettingsKeys::ProfileRenderStage;
    return key;
}

int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

// sourceRegion in output coordinates. Both bounds may lie anywhere: offsets from
// each one's own corner are scaled, so that a sub-rectangle away from the source's
// corner, or an output placed away from the origin, maps onto the right pixels.
IntRect outputRegionFor(const IntRect& sourceRegion, const IntRect& sourceBounds, const IntRect& outputBounds,
                        double sx, double sy)
{
    return IntRect(outputBounds.left + roundHalfUp((sourceRegion.left - sourceBounds.left) * sx),
                   outputBounds.top + roundHalfUp((sourceRegion.top - sourceBounds.top) * sy),
                   outputBounds.left + roundHalfUp((sourceRegion.right - sourceBounds.left) * sx),
                   outputBounds.top + roundHalfUp((sourceRegion.bottom - sourceBounds.top) * sy));
}

QString cacheColumnFor(const RenderStage& stage, const RenderParameters& params, bool cacheHit)
{
    if (stage.cacheable && stage.name != QLatin1String("GenerateBaseLayer")
        && !stage.name.startsWith(QLatin1String("MaskGen"))) {
        if (params.output)
            return cacheHit ? QStringLiteral("true") : QStringLiteral("false");
        return QString();
    }
    return stage.stageInfo.value(QStringLiteral("CacheHit")).toString();
}

KSResult runBlocks(RenderContext& context, std::shared_ptr<RenderPipeline>& pipeline)
{
    ActiveItemRenderCacheInterface emptyCache;
    ActiveItemRenderCacheInterface& cache = context.renderCache ? *context.renderCache : emptyCache;
    // Only renders of an active item log, so only they open the settings store.
    const bool logging = cache.hasItem() && renderStageProfilingEnabled();

    if (!context.source || !pipeline)
        return kKSResultFailure;
    // Both scales divide by the source's size and feed integer roundings: an empty
    // source or output has no scale, and an infinite or NaN one must never reach them.
    if (context.sourceBounds.IsEmpty() || context.outputBounds.IsEmpty())
        return kKSResultFailure;

    const double sx = double(context.outputBounds.Width()) / double(context.sourceBounds.Width());
    const double sy = double(context.outputBounds.Height()) / double(context.sourceBounds.Height());
    const IntRect outputRegion
        = outputRegionFor(context.sourceRegion, context.sourceBounds, context.outputBounds, sx, sy);
    const double inverseScale = 1.0 / ((sx + sy) / 2.0);

    IntRect needed
        = pipeline->InputRectForOutputRect(outputRegion, context.inputRect, context.parameters, inverseScale);
    if (context.destination) {
        needed.Intersect(context.destination->bounds);
        if (needed.IsEmpty())
            return kKSResultFailure;
    } else {
        needed.MakeEmpty();
    }

    pipeline->PrepareRender(context.prepareFlag);
    pipeline->BuildStages(context.parameters, context.jobKind);
    const std::vector<IntRect> blocks = pipeline->SplitIntoBlocks(needed, context.parameters);
    RenderInBlocksProgress blockProgress(
        context.progress ? static_cast<ProgressUpdateSink*>(context.progress.get()) : nullptr, blocks);

    DummyAbortTester neverAborts;
    RenderParameters params;
    params.sourceBounds = context.sourceBounds;
    params.sourceRegion = context.sourceRegion;
    params.inputRect = context.inputRect;
    params.inputBounds = context.sourceBounds;
    params.outputBounds = context.outputBounds;
    params.orientedOutputBounds = orientRect(context.orientation, context.outputBounds, context.outputBounds);
    params.outputRegion = outputRegion;
    params.auxiliaryImage = context.auxiliaryImage;
    params.parameters = context.parameters;
    params.abortTester = context.progress ? static_cast<AbortTester*>(context.progress.get()) : &neverAborts;
    params.inverseScale = inverseScale;
    params.useAlpha = context.useAlpha && context.source->organization.hasOpacity;
    params.jobKind = context.jobKind;
    params.settingA = context.settingA;
    params.blockCount = int(blocks.size());
    params.stageFlag = context.stageFlag;
    params.tileCount = context.tileCount;

    KSResult result = kKSResultSuccess;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const IntRect& block = blocks[i];
        params.blockIndex = int(i);
        params.destinationView = context.destination ? makeKeptBufferView(context.destination, block) : nullptr;

        QElapsedTimer stopwatch;
        stopwatch.start();
        const std::vector<std::shared_ptr<RenderStage>> stages = pipeline->stages;
        const int stageCount = int(stages.size());

        std::vector<IntRect> stageRects(static_cast<size_t>(stageCount));
        IntRect rect = block;
        IntRect space = context.outputBounds;
        for (int k = stageCount - 1; k >= 0; --k) {
            stageRects[size_t(k)] = rect;
            rect = stages[size_t(k)]->InputRectForOutputRect(rect, outputRegion, params, space);
            rect.Intersect(space);
            rect.Intersect(context.source->bounds);
        }
        params.sourceView = rect.IsEmpty() ? nullptr : makeKeptBufferView(context.source, rect);

        double totalCost = 0.0;
        for (const auto& stage : stages)
            totalCost += stage->RelativeCost(params);

        int resumeAt = 0;
        QList<int> resumeStages;
        params.input.reset();
        if (pipeline->resumable) {
            int lastStage = -1;
            pipeline->FindResumePoint(cache, params, stageRects, lastStage, params.input, resumeStages);
            resumeAt = std::min(lastStage + 1, stageCount);
            dropStaleStageCache(cache, resumeAt, stageCount);
            cache.recordResume(resumeAt, stageCount);
            for (int s : resumeStages) {
                if (s >= 0)
                    cache.noteStage(s);
            }
        }
        if (resumeAt == 0)
            params.input = params.sourceView;
        params.output.reset();
        if (logging) {
            for (int j = 0; j < resumeAt; ++j)
                logMessage(renderStageTimingLine(stages[size_t(j)]->layer, j, stages[size_t(j)]->name,
                                                 QStringLiteral("skip"), 0, int(i), block));
        }

        // The last stage normally writes the destination itself; when it was
        // skipped or restored, the kept image is copied there instead.
        bool destinationWritten = resumeAt < stageCount ? false : stageCount == 0;
        std::shared_ptr<KSImageBuffer> keptFinal = params.input;
        double progressSoFar = 0.0;
        for (int j = resumeAt; j < stageCount; ++j) {
            RenderStage& stage = *stages[size_t(j)];
            const bool last = j == stageCount - 1;
            stopwatch.restart();
            if (params.output)
                params.input = params.output;
            params.output = last ? params.destinationView : nullptr;
            params.stageOutputRect = stageRects[size_t(j)];

            if (stage.cacheable) {
                std::shared_ptr<ActiveImageCacheEntry> entry;
                const bool restored = stage.RestoreFromCache(cache, params, stageRects[size_t(j)], entry);
                if (entry && entry->image)
                    params.input = entry->image;
                if (restored && entry && !entry->imageMissing) {
                    if (last)
                        keptFinal = params.input;
                    if (logging)
                        logMessage(renderStageTimingLine(stage.layer, j, stage.name,
                                                         cacheColumnFor(stage, params, true), stopwatch.elapsed(),
                                                         int(i), block));
                    continue;
                }
            }

            const double end = std::clamp(progressSoFar + stage.RelativeCost(params) / totalCost, 0.0, 1.0);
            auto range = std::make_shared<ProgressRange>(
                blockProgress.TargetSink(), blockProgress.MapProgress(progressSoFar), blockProgress.MapProgress(end));
            const KSResult stageResult = stage.Process(params, range, cache);
            if (stageResult != kKSResultSuccess)
                return stageResult;
            if (last)
                destinationWritten = true;
            if (stage.cacheable) {
                stage.StoreToCache(cache, params, params.output);
                if (resumeStages.contains(j))
                    cache.noteStage(j);
            }
            progressSoFar = end;
            if (logging)
                logMessage(renderStageTimingLine(stage.layer, j, stage.name, cacheColumnFor(stage, params, false),
                                                 stopwatch.elapsed(), int(i), block));
        }

        if (!destinationWritten && params.destinationView) {
            const std::shared_ptr<KSImageBuffer>& finalImage = keptFinal;
            if (!finalImage || finalImage->sampleBytes != params.destinationView->sampleBytes)
                return kKSResultFailure;
            if (finalImage != params.destinationView
                && !params.destinationView->CopyFrom(params.destinationView->bounds, *finalImage))
                return kKSResultFailure;
        }
        blockProgress.NextBlock();
    }
    return result;
}

} // namespace

KSResult RunSinglePipeline(RenderContext& context, std::shared_ptr<RenderPipeline>& pipeline)
{
    KSResult result = kKSResultSuccess;
    const KSResult caught = runWorkUnit("RunSinglePipeline", [&] { result = runBlocks(context, pipeline); });
    return caught != kKSResultSuccess ? caught : result;
}

std::pair<double, double> orientedScale(const IntRect& source, const IntRect& output, int orientation)
{
    if (orientation == 6 || orientation == 8)
        return {double(output.Width()) / double(source.Height()), double(output.Height()) / double(source.Width())};
    return {double(output.Width()) / double(source.Width()), double(output.Height()) / double(source.Height())};
}

IntRect scaleRectRounded(const IntRect& rect, double sx, double sy)
{
    return IntRect(roundHalfUp(rect.left * sx), roundHalfUp(rect.top * sy), roundHalfUp(rect.right * sx),
                   roundHalfUp(rect.bottom * sy));
}

bool renderStageProfilingEnabled()
{
    SharedSettings settings;
    return settings.value(profileRenderStageKey(), false).toBool();
}

void setRenderStageProfilingEnabled(bool on)
{
    SharedSettings settings;
    settings.setValue(profileRenderStageKey(), on);
    settings.sync();
}

QString renderStageTimingLine(int layer, int stageIndex, const QString& name, const QString& cacheColumn,
                              qint64 milliseconds, int blockIndex, const IntRect& block)
{
    // Built piece by piece so that a '%' in a stage name is never taken for a place marker.
    return QStringLiteral("RunSinglePipeline: Layer[") + QStringLiteral("%1").arg(layer, 2) + QStringLiteral("] Stage[")
        + QStringLiteral("%1").arg(stageIndex, 2) + QStringLiteral("] Name[") + QStringLiteral("%1").arg(name, 20)
        + QStringLiteral("] CacheHit[") + QStringLiteral("%1").arg(cacheColumn, 5) + QStringLiteral("] Time[")
        + QStringLiteral("%1").arg(milliseconds, 4) + QStringLiteral(" ms] Block[")
        + QStringLiteral("%1").arg(blockIndex, 2) + QStringLiteral(": (") + QString::number(block.left)
        + QStringLiteral("x") + QString::number(block.top) + QStringLiteral(")-(") + QString::number(block.right)
        + QStringLiteral(",") + QString::number(block.bottom) + QStringLiteral(")]");
}
