#pragma once

#include <memory>

#include <QList>
#include <QPointF>

#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "FrameworkLib/render/RenderPipeline.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/SpotFixBlockMatch.h"
#include "kslib/KSRect.h"

class AbortTester;
class ProgressAbortDelegate;

// The spot's shape as the search needs it: points in normalised image coordinates, the dab
// diameter as a fraction of the image diagonal, feather and opacity in percent. Stands in for
// the mask model's brush stroke until that lands.
struct SpotStroke
{
    QList<QPointF> points;
    float size = 300.0f;
    int feather = 50;
    int opacity = 10;

    // Every point grown by the feathered dab radius, in pixels of image (origin not added).
    void boundingRect(const IntRect& image, double& x0, double& y0, double& x1, double& y1) const;
    // (floor x0, floor y0, ceil x1, ceil y1).
    IntRect pixelRect(const IntRect& image) const;
    // Feathered discs into mask (0 outside, 32768 x opacity / 100 inside), the largest where
    // dabs overlap; asks the abort tester per row.
    void rasterize(SingleChannelImage<uint16_t>& mask, const IntRect& image, AbortTester* abort) const;
};

// Three tenths of the box's area over its perimeter, rounded; the area in 64 bits.
int spotSearchMargin(int width, int height);

// The placements of one search step: rings 1..rings around centre, step apart, top row,
// side pairs, bottom row; after them, while centre is the target's own corner, four
// half-step diagonals. Only placements whose rectangle lies inside bounds.
QList<Vector2<int>> GenerateSearchCandidates(Vector2<int> centre, Vector2<int> step, int rings, const IntRect& bounds,
                                             const IntRect& target);

// The next level's step: halved, at least 1 each way. The search stops after the (1, 1) level.
Vector2<int> halvedSearchStep(Vector2<int> step);

// The coarse-to-fine search over a channel and a spot mask over the target rectangle: three
// rings a whole target apart, then one ring per halved step down to one pixel, keeping the
// best placement of each level that does not lose to the best so far. out: the placements'
// box corners in units of the full image, best first, ending with the spot's own place.
KSResult searchSpotSource(RenderStage& stage, RenderParameters& params, const SingleChannelImage<uint8_t>& channel,
                          const SingleChannelImage<uint16_t>& mask, const IntRect& box, const IntRect& fullImage,
                          QList<QPointF>& out);

// The search as a render pipeline of one stage that produces no pixels: the runner hands the
// stage the whole photo, and the stage writes the proposals into the pipeline's spot record.
class SpotFixSearchPipeline : public RenderPipeline
{
public:
    SpotFixSearchPipeline() = default;

    // One SpotFixSearchStage.
    void BuildStages(const MediaParams& params, int jobKind) override;
    // Nothing is rendered: no output region, so the runner makes one empty block.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& inputRect, const MediaParams& params,
                                   double factor) override;

    SpotFixInfo spot; // a copy of the spot searched; its source list is the result
    SpotStroke stroke;
};

class SpotFixSearchStage : public RenderStage
{
public:
    explicit SpotFixSearchStage(SpotFixSearchPipeline* owner);

    // Process does the work itself.
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    // The whole photo, whatever is asked for.
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    // Spot mask and block-match channel in strips, then the search; on 0 the owning
    // pipeline's spot gets the proposals, otherwise it is left as it was.
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    std::unique_ptr<SingleChannelImage<uint16_t>> mask; // over the target rectangle, from the last Process
    SpotStroke stroke; // copied from the pipeline at the start of Process
};

// The whole search for one spot over a developed photo (three colour samples first, 1, 2 or
// 4 bytes), run through the pipeline runner with tileCount tiles; delegate is the progress
// sink and abort tester, cache may be null. On 0 the spot's source list is replaced; on 1
// (aborted), -108 or -1 the spot is left as it was.
KSResult RunSpotFixSearch(const std::shared_ptr<KSImageBuffer>& image, const IntRect& imageRect, int tileCount,
                          SpotFixInfo& spot, const SpotStroke& stroke, ActiveItemRenderCacheInterface* cache,
                          std::shared_ptr<ProgressAbortDelegate> delegate);
// The same with a plain abort tester (may be null) and no cache.
KSResult RunSpotFixSearch(const std::shared_ptr<KSImageBuffer>& image, const IntRect& imageRect, int tileCount,
                          SpotFixInfo& spot, const SpotStroke& stroke, AbortTester* abort);
