#pragma once

#include <memory>
#include <vector>

#include <QMetaType>
#include <QVariant>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"

class PixelOrganization;

Q_DECLARE_METATYPE(std::vector<GlobalStatistics>)

// The pipeline the statistics runner renders before the product pipeline: one stage that
// brings the whole request into a float ProPhoto working image and measures it, so that the
// statistics describe the whole picture. The list is kept in the active item's render cache
// under "BasicStatistics" so that later renders of the item skip the measurement.
class ComputeBasicStatisticsPipeline : public StrovanRenderPipeline
{
public:
    ComputeBasicStatisticsPipeline();
    ~ComputeBasicStatisticsPipeline() override;

    void BuildStages(const MediaParams& params, int jobKind) override;
    // One block: the statistics must see the whole requested area at once.
    std::vector<IntRect> SplitIntoBlocks(const IntRect& inputRect, const MediaParams& params) override;

    std::shared_ptr<KSImageBuffer> workingImage; // filled by the ToProPhoto tasks
    bool bypassStatisticsCache = false; // set: always measure
};

// "ComputeStats": tiles inside Process; asks for the whole full-image rectangle.
class ComputeBasicStatisticsStage : public RenderStage
{
public:
    explicit ComputeBasicStatisticsStage(RenderPipeline* owner);
    ~ComputeBasicStatisticsStage() override;

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Shared read-only by the ToProPhoto tasks of one run.
    std::shared_ptr<ColorManager::ColorTransformWrapper> transform;
};

// Converts the block's source into its strip of the pipeline's working image.
class ToProPhotoTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

RenderTaskList createToProPhotoTasks(int tileCount, RenderParameters* params, const KSImageBuffer& workingImage,
                                     ComputeBasicStatisticsStage* stage);

// Whether samples of this organisation already are ProPhoto (gamma 1.8): code 1003, or an own
// profile (5000) with the built-in ProPhoto's primaries, white and tone curve. Linear
// ProPhoto and other profiles that merely carry the name are not.
bool isProPhotoEncoded(const PixelOrganization& organization);

int registerGlobalStatisticsMetaType();
// True and the list for a payload that holds (or converts to) a statistics list; false, with
// the list left alone, for anything else.
bool globalStatisticsFromVariant(const QVariant& payload, std::vector<GlobalStatistics>& list);
std::shared_ptr<ActiveImageCacheEntry> makeStatisticsCacheEntry(const QVariant& payload);
