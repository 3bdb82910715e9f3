#pragma once

#include <memory>

#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class ActiveItemRenderCacheInterface;
class KSImageBuffer;
class MediaParams;
class ProgressAbortDelegate;
struct LensCorrection;

// Whether the image's parameters ask for any lens correction: 'LCel' on and not all of
// 'LCep', 'LCev', 'LCec' off (2); a mode still 0 asks for it.
bool isLensCorrectionNeeded(const MediaParams& params);

// Corrects rect of source (its own bounds) in about threadCount near-square tiles and
// returns a new image of the source's bounds, organisation, sample size and maximum; the
// source itself when correction is empty; an empty pointer when the run is aborted or
// fails, never a partly corrected image. Blocks until the run ends.
std::shared_ptr<KSImageBuffer> runLensCorrection(const std::shared_ptr<KSImageBuffer>& source, const IntRect& rect,
                                                 const MediaParams& params, int threadCount,
                                                 const std::shared_ptr<LensCorrection>& correction,
                                                 ActiveItemRenderCacheInterface* cache,
                                                 const std::shared_ptr<ProgressAbortDelegate>& progress);

// One stage, "LensCorrection", over the whole image in one block.
class LensCorrectionPipeline : public RenderPipeline
{
public:
    explicit LensCorrectionPipeline(std::shared_ptr<LensCorrection> correction);
    void BuildStages(const MediaParams& params, int jobKind) override;
    // The whole source whatever is asked: the correction reads across the image.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect, const MediaParams& params,
                                   double factor) override;

    std::shared_ptr<LensCorrection> correction;
};

class LensCorrectionStage : public RenderStage
{
public:
    LensCorrectionStage(RenderPipeline* owner, std::shared_ptr<LensCorrection> correction);
    // Configures the corrector once for the run, on this thread, before any task exists.
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;

    std::shared_ptr<LensCorrection> correction;
};

// Fills its tile from the stage's whole input; only reads the shared corrector.
class LensCorrectionTask : public TileRenderStageTask
{
public:
    LensCorrectionTask(RenderStage* owner, RenderParameters* params, std::shared_ptr<KSImageBuffer> tileView, int index,
                       int count, std::shared_ptr<LensCorrection> correction);
    void Run() override;

    std::shared_ptr<LensCorrection> correction;
};
