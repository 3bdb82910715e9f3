#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/LayerComposition/LayerComposition.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSImageBuffer.h"

class MediaParams;
class PixelOrganization;

// "StrovanRender": the colour-film or black-and-white effect steps of one layer. Process
// runs on the render thread, prepares what every tile shares (tone ramps, overlay settings)
// and runs each step's tasks; tasks write only inside their own rectangle.
class StrovanRenderStage : public RenderStage
{
public:
    StrovanRenderStage(RenderPipeline* owner, int layerIndex);
    ~StrovanRenderStage() override;

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Pixels added on every side so that the spatial effects find their neighbours.
    static int effectMargin(const MediaParams& params, const IntRect& fullImage);
    // The mode's effect steps as run: (step, weight); the weights share the progress.
    enum Step
    {
        InfraredCopy,
        ColorFirstPixel,
        ColorSpatial,
        ColorLastPixel,
        MonoFirstPixel,
        MonoSpatial,
        MonoLastPixel
    };
    std::vector<std::pair<Step, int>> plannedSteps(const RenderParameters& params) const;

    LayerComposition textureComposition; // light leak, textures
    LayerComposition borderComposition; // border
    std::shared_ptr<KSImageBuffer> colorToneRamp;
    std::shared_ptr<KSImageBuffer> monoToneRamp;
    std::shared_ptr<KSImageBuffer> infraredCopy;
    std::shared_ptr<KSImageBuffer> monoImage;
    // What the running step's tasks read; set before each step, read-only while it runs.
    std::shared_ptr<KSImageBuffer> stepSource;
};

// A float image of one row of count pixels, every channel of pixel i at i / (count - 1).
std::shared_ptr<KSImageBuffer> makeToneRamp(const PixelOrganization& organization, int count);

// Tasks of one effect step over target, one per full-width strip or per near-square tile.
template <typename Task>
RenderTaskList makeStripTasks(int count, RenderParameters* params, KSImageBuffer* target, RenderStage* stage)
{
    if (!target || target->bounds.IsEmpty())
        return {};
    const std::vector<IntRect> strips = target->bounds.DivideIntoHorizontalStrips(uint32_t(std::max(1, count)));
    RenderTaskList tasks;
    for (size_t i = 0; i < strips.size(); ++i)
        tasks.push_back(
            std::make_shared<Task>(stage, params, makeBufferView(*target, strips[i]), int(i), int(strips.size())));
    return tasks;
}

template <typename Task>
RenderTaskList makeTileTasks(int count, RenderParameters* params, KSImageBuffer* target, RenderStage* stage)
{
    if (!target || target->bounds.IsEmpty())
        return {};
    return makeTileTasks<Task>(stage, params, *target, target->bounds.DivideIntoSquares(uint32_t(std::max(1, count))));
}

// Activity tests of the effect steps, on the current layer's values.
bool isTextureProcessingNeeded(const MediaParams& params, const LayerComposition& composition);
bool isToneCurveProcessingNeeded(const MediaParams& params);
bool isGrainProcessingNeeded(const RenderParameters& params);
bool isInkProcessingNeeded(const MediaParams& params);
bool isLutProcessingNeeded(const MediaParams& params);
bool isInfraredNeeded(const MediaParams& params);
bool isStripProcessingNeeded(const MediaParams& params);
