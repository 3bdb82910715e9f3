#pragma once

#include <cstdint>
#include <memory>

#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/render/RenderStage.h"
#include "kslib/KSImage.h"
#include "kslib/KSVector.h"

class BrushStroke;

// Applies the image's spot list ('SptF') to layer 0: a copy of the input, then spot after spot
// its mask and a clone or heal from the image as the spots before it left it. Pixel work runs
// in full-width strips on the thread pool. The result is kept in the render cache with the
// list it was made from; the next render starts from it, restores the areas of changed or
// removed spots from the stage's own input and re-applies only the spots concerned.
class SpotFixStage : public RenderStage
{
public:
    explicit SpotFixStage(RenderPipeline* owner);

    // Process does the work itself.
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    // outputRect grown, until nothing more is reached, by the mask and source rectangles of
    // every spot whose mask meets it: a spot at the edge of a region then heals as in the
    // whole image.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    // The number of spots.
    double RelativeCost(const RenderParameters& params) override;
    // Keeps the input it is given (the erase pass and a full render read it) and compares the
    // cached list with the current one. True when the cached image is the result.
    bool RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params, const IntRect& outputRect,
                          std::shared_ptr<ActiveImageCacheEntry>& entry) override;
    void StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                      const std::shared_ptr<KSImageBuffer>& image) override;
    // Leaves the output unset when there is nothing to apply.
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Pass 0 restores each spot's footprint from eraseSource, pass 1 applies each spot.
    KSResult applySpots(RenderParameters& params, ProgressUpdateSink& sink, ActiveItemRenderCacheInterface& cache,
                        const SpotFixInfoList& list, int pass, const KSImageBuffer* eraseSource);

    // The strip jobs of one spot.
    KSResult MultiThreadedGenerateMask(RenderParameters& params, const BrushStroke& stroke,
                                       SingleChannelImage<uint16_t>& mask, ActiveItemRenderCacheInterface cache);
    // target: a float view of the output over the mask's bounds; source: float, read around
    // sourcePosition (the point of the mask's top-left pixel).
    KSResult MultiThreadedClone(RenderParameters& params, const KSImageBuffer& source,
                                const Vector2<float>& sourcePosition, const SingleChannelImage<uint16_t>& mask,
                                KSImageBuffer& target, ActiveItemRenderCacheInterface cache);
    KSResult MultiThreadedBlendWithShepardsMethod(RenderParameters& params, const KSImageBuffer& source,
                                                  const Vector2<float>& sourcePosition,
                                                  const SingleChannelImage<uint16_t>& mask, KSImageBuffer& target,
                                                  ActiveItemRenderCacheInterface cache);
    // One copy task per strip of output, each copying params.input into its strip.
    static RenderTaskList makeCopyTasks(int tileCount, RenderParameters& params, KSImageBuffer& output,
                                        RenderStage* stage);

    bool nothingToDo = false;
    bool rereadSpots = false;
    SpotFixInfoList applyList;
    SpotFixInfoList eraseList;

private:
    // The input this stage was handed before a cached image took its place.
    std::shared_ptr<KSImageBuffer> keptInput_;
    // params.input is the cached result to start from.
    bool startFromCache_ = false;
    // RestoreFromCache has chosen the lists; without it Process reads the whole list.
    bool prepared_ = false;
};

// The clone kernel over one strip: target = (bilinear source - target) x mask / 32768 + target,
// not clamped; p is the source point of the strip's top-left pixel. RGB only, with or without
// alpha; other layouts are left as they are.
void cloneStrip(const Image<float>& source, Vector2<float> p, const SingleChannelImage<uint16_t>& mask,
                Image<float>& strip);
