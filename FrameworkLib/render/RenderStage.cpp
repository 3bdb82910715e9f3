#include "FrameworkLib/render/RenderStage.h"

#include <QtConcurrent/QtConcurrentMap>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStageTask.h"

RenderStage::RenderStage(RenderPipeline* owner, const QString& stageName, int stageLayer, bool mayCache)
    : pipeline(owner), layer(stageLayer), name(stageName), cacheable(mayCache)
{}

RenderStage::~RenderStage() = default;

IntRect RenderStage::InputRectForOutputRect(const IntRect& outputRect, const IntRect&, const RenderParameters&,
                                            IntRect&)
{
    return outputRect;
}

double RenderStage::RelativeCost(const RenderParameters&)
{
    return 1.0;
}

QString RenderStage::cacheKey() const
{
    return name + QString::number(layer);
}

QList<QVariant> RenderStage::parameterState(const RenderParameters& params) const
{
    QList<QVariant> state;
    state.reserve(parameterKeys.size());
    for (int key : parameterKeys)
        state.append(params.parameters.valueInLayer(key, layer));
    return state;
}

bool RenderStage::RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                   const IntRect& outputRect, std::shared_ptr<ActiveImageCacheEntry>& entry)
{
    entry.reset();
    if (pipeline && pipeline->restoreBlocked)
        return false;
    auto found = cache.lookup(params.outputBounds, outputRect, index, cacheKey(), -1);
    if (!found)
        return false;
    const QList<QVariant> kept = found->state.toList();
    if (kept.size() < parameterKeys.size())
        return false;
    for (int i = 0; i < parameterKeys.size(); ++i) {
        if (kept.at(i) != params.parameters.valueInLayer(parameterKeys.at(i), layer))
            return false;
    }
    entry = found;
    return true;
}

void RenderStage::StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                               const std::shared_ptr<KSImageBuffer>& image)
{
    auto entry = makeRenderCacheEntry(image, parameterState(params));
    cache.store(entry, params.outputBounds, index, cacheKey(), -1);
    if (pipeline)
        pipeline->restoreBlocked = true;
}

KSResult RenderStage::Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                              ActiveItemRenderCacheInterface& cache)
{
    RenderTaskList tasks = DivideIntoTasks(params.tileCount, &params);
    return ProcessTasks(sink, cache, tasks);
}

KSResult ProcessTask(const std::shared_ptr<RenderStageTask>& task)
{
    return runWorkUnit("render task", [&] { task->Run(); });
}

KSResult RenderStage::ProcessTasks(std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface,
                                   RenderTaskList& tasks)
{
    RenderTaskList copy = tasks;
    for (const auto& task : copy)
        task->SetProgressSink(sink);
    if (copy.size() == 1)
        return ProcessTask(copy.front());
    // The calling thread takes part in running the tasks and returns when all are done.
    return QtConcurrent::blockingMappedReduced<KSResult>(
        copy, ProcessTask, ReduceTaskResults,
        QtConcurrent::ReduceOptions(QtConcurrent::UnorderedReduce | QtConcurrent::SequentialReduce));
}
