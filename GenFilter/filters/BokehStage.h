#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/render/TileRenderStageTask.h"
#include "GenFilter/filters/BokehConvolution.h"

class MediaParams;
class MultipleRegions;
class QString;
class SingleRegion;

// One focus region of the lens blur: an ellipse (type 1), a band (2) or a half plane (3).
// Centre and radii are in units of the full image's diagonal, the centre measured from the
// middle of the full image. The depth pass's own copy of a drawn region (see focusRegionOf).
struct FocusRegion
{
    int type = 1;
    bool invert = false;
    float opacity = 1.0f;
    double centreX = 0.0, centreY = 0.0;
    float radiusX = 0.2f, radiusY = 0.2f;
    float angle = 0.0f; // radians
    float feather = 0.4f;

    static FocusRegion radial() { return FocusRegion(); }
    static FocusRegion planar(int planarType = 2)
    {
        FocusRegion r;
        r.type = planarType;
        r.radiusX = 50.0f;
        r.radiusY = 0.1f;
        r.feather = 1.0f;
        return r;
    }
};
typedef std::vector<FocusRegion> FocusRegions;

// Position-weighted depth sums of one depth strip; the zoom centre under a selection.
struct CentroidSums
{
    float sx = 0, sy = 0, sw = 0;
};

// The layer's amount: layer intensity x 'BKmb' / 100, truncated.
int effectiveBokehAmount(const MediaParams& params);
bool isBokehNeeded(const MediaParams& params);
// The blur radius at depth 0 in pixels of the full image.
float bokehBlurRadius(const MediaParams& params, const IntRect& fullImage);
// How far the blur reads beyond a tile; computed in 64 bits and capped, so a huge image or an
// outside value cannot overflow the rect arithmetic.
int bokehMargin(const MediaParams& params, const IntRect& fullImage);
// The grain size in pixels of the blurred areas, from 'BKgs' and the full image's diagonal.
float bokehGrainSize(const MediaParams& params, const IntRect& fullImage);
// The stage's relative cost for an amount: 0.05 plus up to 100 at full amount.
double bokehRelativeCost(int amount);

// mask := the selection thresholded around 0.5 with a ramp 1 - edge wide (edge 0: the
// selection itself), inverted on request; 0 (1 inverted) outside the selection's rect.
void selectionToMask(SingleChannelImage<float>& mask, const KSImageBuffer& selection, bool invert, float edge);
// Pulls depth towards 1 (0 for inverted regions) inside each region, in list order. Regions
// whose placement is not finite, or whose radius is not positive, are skipped and logged.
void applyFocusRegions(const FocusRegions& regions, SingleChannelImage<float>& strip, const IntRect& fullImage);
void applyEllipseFocus(const FocusRegion& region, SingleChannelImage<float>& strip, const IntRect& fullImage);
void applyPlanarFocus(const FocusRegion& region, SingleChannelImage<float>& strip, const IntRect& fullImage);
// Reads the 'BKre' text into regions. A text that is empty, or whose count is no number, or
// that promises regions of which none can be read, holds the one default radial region
// instead (false then); a readable list of no regions ("0") stays empty.
bool readBokehRegions(const QString& text, MultipleRegions& regions);
// The depth pass's form of a drawn region; an unknown kind gets type 0 and is skipped.
FocusRegion focusRegionOf(const SingleRegion& region);
FocusRegions focusRegionsOf(const MultipleRegions& regions);
// Mean of the region centres in pixels weighted by their opacity; the middle of the full
// image when there is no weight.
std::pair<float, float> focusRegionsCentre(const FocusRegions& regions, const IntRect& fullImage);

// Linear light premultiplied by linear alpha, one plane per colour channel then alpha last,
// from an 8-bit, 16-bit or float image mirrored at its edges, over the first plane's rect.
void extractLinearPlanes(float gamma, const KSImageBuffer& image, bool hasAlpha, const BokehPlanes& planes);
void copyPlaneOverlap(SingleChannelImage<float>& destination, const SingleChannelImage<float>& source);
// The depth map as grey into a tile of float, 16-bit or 8-bit samples.
void writeDepthDisplay(const SingleChannelImage<float>& depthMap, KSImageBuffer& tile);

// "Bokeh": blurs one layer with an aperture-shaped kernel whose radius follows a full-image
// depth map built from the selection mask and the focus regions. A depth pass in strips fills
// the map, then a blur pass renders the output tile by tile. The selection mask is the
// render's auxiliary image; the request image is its destination view.
class BlurRenderStage : public RenderStage
{
public:
    BlurRenderStage(RenderPipeline* owner, int layer);
    ~BlurRenderStage() override;

    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override;
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override;
    double RelativeCost(const RenderParameters& params) override;
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override;

    // Makes the next renders use these regions (and their opacity-weighted centre for the
    // zoom) instead of reading 'BKre'; for tests and benchmarks.
    void setFocusRegions(const FocusRegions& list) { configuredRegions = list; }

    std::vector<CentroidSums> tileCentroids;
    bool sourceHasAlpha = false;
    bool hasSelection = false;
    // The layer's focus regions during a Process, and the zoom centre they give without a
    // selection (pixels of the full image).
    FocusRegions regions;
    std::pair<float, float> motionCentre{0.0f, 0.0f};
    float smoothBlendRadius = 0;
    float selectionEdge = 0;
    std::shared_ptr<SingleChannelImage<float>> depthMap;
    // Blur levels of the finished depth map, built once per Process; tasks copy them.
    std::vector<BlurLevel> blurLevels;
    std::optional<FocusRegions> configuredRegions;
};

class GenerateDepthMapRenderStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

class BlurRenderStageTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override;
};

RenderTaskList makeDepthMapTasks(int tileCount, RenderParameters* params, BlurRenderStage* stage);
RenderTaskList makeBlurTasks(int tileCount, RenderParameters* params, const KSImageBuffer& output,
                             BlurRenderStage* stage);
