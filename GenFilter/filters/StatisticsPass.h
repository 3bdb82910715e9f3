#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FrameworkLib/render/ProductPipelineFactories.h"
#include "FrameworkLib/render/RenderResult.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class ActiveItemRenderCacheInterface;
class ProgressUpdateSink;
struct BasicStatistics;
class RenderStage;
struct RenderParameters;

// The statistics pass: measures the render's output image (white-balanced linear ProPhoto
// float) in horizontal strips on the thread pool, one record per strip, and folds the strips
// into the first record of the list.

// The pixel kernel of one strip (computeImageStatistics): strip, record, sample step, extra
// count; returns the number of sampled pixels.
using TileStatisticsKernel = std::int64_t (*)(const KSImageBuffer&, BasicStatistics&, int, int);

// Measures one strip into the record at its index; the list does not change size while the
// tasks run. Reports no progress. What the kernel throws leaves the task, so that the pass
// reports it (-108 out of memory, -1 otherwise) instead of merging a partial record.
class ComputeBasicStatisticsTask : public TileRenderStageTask
{
public:
    ComputeBasicStatisticsTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> stripView,
                               int index, int count, std::vector<GlobalStatistics>* list, TileStatisticsKernel kernel);
    void Run() override;

    std::vector<GlobalStatistics>* statistics;
    TileStatisticsKernel measure;
};

// Every step-th pixel of every step-th row is sampled, the step chosen from the
// full-resolution size: 10 for large images, smaller down to 1 for small ones.
int statisticsSampleStep(int width, int height);

RenderTaskList createStatisticsTasks(int tileCount, RenderParameters* params, const KSImageBuffer& image,
                                     RenderStage* stage, std::vector<GlobalStatistics>* list,
                                     TileStatisticsKernel kernel = nullptr);

// The list is reset to one zeroed record per strip, so nothing of an earlier pass and no
// record without a strip enters the merge. A failed or aborted strip skips the merge and
// its result is returned.
// kernel: computeImageStatistics when null.
KSResult runStatisticsPass(RenderStage* stage, RenderParameters& params, std::vector<GlobalStatistics>& list,
                           std::shared_ptr<ProgressUpdateSink> sink, ActiveItemRenderCacheInterface& cache,
                           TileStatisticsKernel kernel = nullptr);

// Folds every record of the list into its first one. Without a measured pixel the first
// record carries the neutral defaults (mid grey, typical skin colour).
void mergeGlobalStatistics(std::vector<GlobalStatistics>& list);

// The merged record of a render that measured nothing: the defaults of the merge.
const GlobalStatistics& defaultGlobalStatistics();
// Record 0 of the list, or the default record when the list is empty.
const GlobalStatistics& mergedStatistics(const std::vector<GlobalStatistics>& list);
