#pragma once

#include <memory>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"

class CropAndRotationParameters;

// Small one-stage pipelines that do one job on a whole image: each stage cuts
// the destination view into near-square tiles and each task fills its tile
// from the source view. Tasks fail (-1) on sample sizes or layouts they cannot
// handle rather than leave their tile unwritten.

// The crop of 'CrRt' when 'CRtE' is on and the text holds a crop usable on an image
// of imageBounds; otherwise false (scale without cropping).
bool cropInUse(const MediaParams& params, const IntRect& imageBounds, CropAndRotationParameters& crop);

// KSImageUtils::ScaleCropAndRotateImage with LanczosAdaptive for an image whose
// bounds (imageRect, which the crop's fractions refer to) may lie anywhere: the
// scaler counts the crop from the origin, so the source is seen moved there.
KSResult scaleCropAndRotate(KSImageBuffer& tile, const KSImageBuffer& source, const IntRect& sourceArea,
                            const IntRect& outputRect, const CropAndRotationParameters& crop, const IntRect& imageRect);

// Stage base of the family: one tile task per non-empty square of the destination view.
template <typename Task> class UtilityRenderStage : public RenderStage
{
public:
    UtilityRenderStage(RenderPipeline* owner, const QString& stageName) : RenderStage(owner, stageName, 0, false) {}

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    // The whole input bounds, whatever the tile; the coordinate space is the input's.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

class OutputRenderStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

// Converts its tile of the source through the colour transform of its InputRenderPipeline.
class InputRenderStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

class ResizeRenderStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

class CropRotateResizeRenderStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

class OrientationRenderStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

// Copies the stage's input into its tile of the stage's output (only its own tile,
// so that tasks never write the same pixels).
class CopyImageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

class OutputRenderStage : public UtilityRenderStage<OutputRenderStageTask>
{
public:
    explicit OutputRenderStage(RenderPipeline* owner);
    // The rectangle it must produce: the conversion reads the same coordinates.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

class InputRenderStage : public UtilityRenderStage<InputRenderStageTask>
{
public:
    explicit InputRenderStage(RenderPipeline* owner);
    // The rectangle it must produce: the conversion reads the same coordinates.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
};

class ResizeRenderStage : public UtilityRenderStage<ResizeRenderStageTask>
{
public:
    explicit ResizeRenderStage(RenderPipeline* owner);
};

class CropRotateResizeRenderStage : public UtilityRenderStage<CropRotateResizeRenderStageTask>
{
public:
    explicit CropRotateResizeRenderStage(RenderPipeline* owner);
};

class OrientationRenderStage : public UtilityRenderStage<OrientationRenderStageTask>
{
public:
    explicit OrientationRenderStage(RenderPipeline* owner);
};

// Converts into another organisation, sample depth and colour space through its transform.
class OutputRenderPipeline : public RenderPipeline
{
public:
    explicit OutputRenderPipeline(std::shared_ptr<ColorManager::ColorTransformWrapper> transform = nullptr);
    void BuildStages(const MediaParams& params, int jobKind) override;

    std::shared_ptr<ColorManager::ColorTransformWrapper> colorTransform;
};

// The conversion on the way in: like OutputRenderPipeline, one stage that converts
// the source into the destination's organisation, sample depth and colour space
// through the transform its creator gives it.
class InputRenderPipeline : public RenderPipeline
{
public:
    explicit InputRenderPipeline(std::shared_ptr<ColorManager::ColorTransformWrapper> transform = nullptr);
    void BuildStages(const MediaParams& params, int jobKind) override;

    std::shared_ptr<ColorManager::ColorTransformWrapper> colorTransform;
};

class ResizeRenderPipeline : public RenderPipeline
{
public:
    void BuildStages(const MediaParams& params, int jobKind) override;
};

class CropRotateResizeRenderPipeline : public RenderPipeline
{
public:
    void BuildStages(const MediaParams& params, int jobKind) override;
};

// Turns an image upright by the render's 'InOr'.
class OrientationRenderPipeline : public RenderPipeline
{
public:
    void BuildStages(const MediaParams& params, int jobKind) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect, const MediaParams& params,
                                   double factor) override;
};
