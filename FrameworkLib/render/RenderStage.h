#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "FrameworkLib/render/RenderResult.h"
#include "kslib/KSRect.h"

class ActiveItemRenderCacheInterface;
class KSImageBuffer;
class RenderPipeline;
class RenderStageTask;
struct ActiveImageCacheEntry;
struct RenderParameters;

typedef std::vector<std::shared_ptr<RenderStageTask>> RenderTaskList;

// One named step of a pipeline for one layer: cuts the region it produces
// into tiles and runs one task per tile on the global thread pool.
class RenderStage
{
public:
    RenderStage(RenderPipeline* owner, const QString& stageName, int stageLayer = 0, bool mayCache = true);
    virtual ~RenderStage();

    virtual RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) = 0;
    // The rectangle of its input this stage needs to produce outputRect. space comes
    // in as the extent of the coordinates outputRect is in; a stage reading another
    // coordinate space (scaled, turned) overwrites it with that space's extent, origin
    // included, so that images placed anywhere are clipped where they lie.
    virtual IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                           const RenderParameters& params, IntRect& space);
    virtual double RelativeCost(const RenderParameters& params);
    virtual bool RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                                  const IntRect& outputRect, std::shared_ptr<ActiveImageCacheEntry>& entry);
    virtual void StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                              const std::shared_ptr<KSImageBuffer>& image);
    virtual KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                             ActiveItemRenderCacheInterface& cache);

    KSResult ProcessTasks(std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface cache,
                          RenderTaskList& tasks);
    // Name followed by the layer: "BasicPanel0".
    QString cacheKey() const;
    // The values of parameterKeys in this stage's layer, in key order.
    QList<QVariant> parameterState(const RenderParameters& params) const;

    RenderPipeline* pipeline;
    int layer;
    QList<int> parameterKeys;
    QString name;
    bool cacheable;
    int index = 0;
    QMap<QString, QVariant> stageInfo;
};

// Runs one task and maps what leaves it to a result; the map step of ProcessTasks.
KSResult ProcessTask(const std::shared_ptr<RenderStageTask>& task);
