#pragma once

#include <memory>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class PixelOrganization;

// "Unpack", the first stage of the product pipeline: the render's source as float ProPhoto
// (gamma 1.8, maximum 1) over the stage region, converted in full-width strips on the thread
// pool. Linear camera data (1006) is handed on untouched for the white-balance stage. The
// output is kept in the render cache under the source's colour space and the preview display
// mode only, so edits further down reuse it.
class UnpackStage : public RenderStage
{
public:
    explicit UnpackStage(RenderPipeline* owner);
    ~UnpackStage() override;

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    double RelativeCost(const RenderParameters& params) override;
    bool RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params, const IntRect& outputRect,
                          std::shared_ptr<ActiveImageCacheEntry>& entry) override;
    void StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                      const std::shared_ptr<KSImageBuffer>& image) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Replaced by every Process and shared read-only with its tasks.
    std::shared_ptr<ColorManager::ColorTransformWrapper> transform;
};

// One strip of the working image from the stage's input through the stage's transform.
class ConvertToProPhotoTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

// Whether pixels of this organisation are already in the built-in ProPhoto space: code 1003,
// or an own profile (5000) whose profile ID equals the built-in ProPhoto profile's. Names are
// not trusted: a linear profile may well be called "ProPhoto ...".
bool isBuiltInProPhoto(const PixelOrganization& organization);
