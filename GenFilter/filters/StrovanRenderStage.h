#pragma once

#include <memory>
#include <vector>

#include "FrameworkLib/LayerComposition/LayerComposition.h"
#include "FrameworkLib/LayerComposition/SingleLayer.h"
#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/KSVector.h"

class MediaParams;
class PixelOrganization;
class ProgressUpdateSink;
struct RenderParameters;

// One of the effect's two overlay compositions (textures and light leaks, border). The layers
// are prepared once per render on the stage's thread and then drawn onto every tile. Virtual so
// that tests can draw a known veil in place of real textures.
class EffectOverlay
{
public:
    virtual ~EffectOverlay() = default;
    void addLayer() { composition.addLayer(); }
    void clear() { composition.clear(); }
    int count() const { return composition.count(); }
    SingleLayer& layer(int i) { return *composition.layer(i); }
    virtual bool hasEnabledLayer() const { return composition.anyEnabled(); }
    virtual void prepare(const IntRect& target, int threadCount, AbortTester* abortTester, int colorChannels)
    {
        composition.prepare(target, threadCount, abortTester, colorChannels);
    }
    // Draws every enabled layer onto the float target in place.
    virtual void composite(const IntRect& fullImage, ProgressUpdateSink& progress, KSImageBuffer& target,
                           const RenderParameters& /*params*/, int /*seed*/, float opacity, float centreProtection,
                           float centreX, float centreY, double /*renderScale*/)
    {
        ProgressRange range(&progress, 0.0, 1.0);
        composition.composite(fullImage, range, target, opacity, centreProtection, Vector2<float>(centreX, centreY));
    }

    LayerComposition composition;
};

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
    // The progress share [start, end] of each planned step, in order.
    static std::vector<std::pair<double, double>> stepRanges(const std::vector<std::pair<Step, int>>& steps);

    // The light-leak and textures composition (0) and the border composition (1).
    virtual EffectOverlay& overlay(int which) { return which == 0 ? textureComposition : borderComposition; }

    EffectOverlay textureComposition; // light leak, textures
    EffectOverlay borderComposition; // border
    std::shared_ptr<KSImageBuffer> colorToneRamp;
    std::shared_ptr<KSImageBuffer> monoToneRamp;
    std::shared_ptr<KSImageBuffer> infraredCopy;
    std::shared_ptr<KSImageBuffer> monoImage;
    // Receives the spatial pass's results over the output rectangle while its tasks read
    // monoImage, and then replaces it.
    std::shared_ptr<KSImageBuffer> monoSpatialImage;
    using Transform = std::shared_ptr<ColorManager::ColorTransformWrapper>;
    Transform proPhotoToSrgbRgb, srgbToProPhotoRgb, proPhotoToSrgbGray, srgbToProPhotoGray;
    // What the running step's tasks read; set before each step, read-only while it runs.
    std::shared_ptr<KSImageBuffer> stepSource;

private:
    // The film chains' four transforms (ProPhoto and sRGB, RGB and grey), identity copies for
    // an input in another colour space.
    void prepareFilmTransforms(const KSImageBuffer& input);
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
bool isTextureProcessingNeeded(const MediaParams& params, const EffectOverlay& composition);
bool isToneCurveProcessingNeeded(const MediaParams& params);
bool isGrainProcessingNeeded(const RenderParameters& params);
bool isInkProcessingNeeded(const MediaParams& params);
bool isLutProcessingNeeded(const MediaParams& params);
bool isInfraredNeeded(const MediaParams& params);
bool isStripProcessingNeeded(const MediaParams& params);
