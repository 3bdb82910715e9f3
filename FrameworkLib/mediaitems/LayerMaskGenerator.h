#pragma once

#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSRect.h"

class AbortTester;
class KSImageBuffer;
class PlanarRegion;
class RadialRegion;
class StrokeList;

// One round brush dab: flat at the amplitude up to r - fw, falling along a smoothstep to 0 at
// r + fw. Dabs up to kTableLimit bytes are tabulated once; larger ones (sizes from old texts
// reach millions of pixels) compute the samples of each clipped stamp by the same formula.
// Read-only once made, so tile tasks may share one.
class BrushDab
{
public:
    static constexpr double kTableLimit = 64.0 * 1024 * 1024;

    BrushDab(float radius, float featherWidth, float amplitude);

    // Sample at an offset from the dab's centre; 0 beyond the half-width.
    uint16_t sample(int64_t dx, int64_t dy) const;
    double halfWidth() const { return halfWidth_; }
    bool matches(float radius, float featherWidth, float amplitude) const;
    bool tabulated() const { return table_ != nullptr; }

private:
    uint16_t compute(int64_t dx, int64_t dy) const;

    float radius_;
    float featherWidth_;
    float amplitude_;
    float inner_;
    float outer_;
    double halfWidth_; // t = ceil(r + fw), kept in double: huge sizes must not overflow
    std::unique_ptr<SingleChannelImage<uint16_t>> table_;
};

// The dabs of every brush of a list, made once per pass and read by all its tile tasks.
using BrushDabSet = std::vector<std::shared_ptr<const BrushDab>>;

// The dab of the strokes of one call, rebuilt only when the brush changes and taken from
// the pass's shared dabs when they hold it.
struct BrushKernelCache
{
    std::shared_ptr<const BrushDab> dab;
    std::shared_ptr<const BrushDabSet> shared;
};

// What the tile tasks of one pass share, worked out once before they start.
struct MaskPass
{
    std::optional<bool> grey; // the colour image is grey; unknown: each call tests
    std::shared_ptr<const BrushDabSet> dabs;
};

// Rasterises a layer's mask items into 16-bit mask tiles (0x8000 full). Free operations,
// no state; each tile task calls them on its own disjoint tile.
namespace LayerMaskGenerator {

// Draws the list into the tile: after a clear to full or empty by the list's flag when
// fullRedraw is set, else over what the tile holds. colour is the layer's float image, the
// source of the colour-range weights; pass, when given, holds what its tasks share.
void generateMask(const StrokeList& list, SingleChannelImage<uint16_t>& tile, const IntRect& image, AbortTester& abort,
                  bool fullRedraw, const KSImageBuffer& colour, const MaskPass* pass = nullptr);

// One dab per distinct brush of the list's strokes.
std::shared_ptr<const BrushDabSet> prepareDabs(const StrokeList& list, const IntRect& image);

// The colour-range weights of the list over rect, or none when its colour range restricts
// nothing (for a grey image, hue and chroma count as unrestricted).
std::shared_ptr<KSImageBuffer> colourWeights(const StrokeList& list, const KSImageBuffer& colour, const IntRect& rect,
                                             std::optional<bool> grey = std::nullopt);
// True when every pixel's channels are equal (or there is one channel or no pixel).
bool isGrey(const KSImageBuffer& colour);

void drawItem(const QVariant& item, BrushKernelCache& cache, SingleChannelImage<uint16_t>& tile, const IntRect& image,
              AbortTester& abort, const std::shared_ptr<KSImageBuffer>& weights);
void drawSingleItem(const QVariant& item, SingleChannelImage<uint16_t>& tile, const IntRect& image, AbortTester& abort,
                    const std::shared_ptr<KSImageBuffer>& weights);
// Each pixel takes the dab value of the nearest stroke point: dabs do not build up.
void drawStrokeDistanceTransform(const QVariant& item, SingleChannelImage<uint16_t>& tile, const IntRect& image,
                                 AbortTester& abort);

void drawEllipse(const RadialRegion& region, SingleChannelImage<uint16_t>& tile, const IntRect& image,
                 const KSImageBuffer* weights);
void drawPlanar(const PlanarRegion& region, SingleChannelImage<uint16_t>& tile, const IntRect& image,
                const KSImageBuffer* weights);

} // namespace LayerMaskGenerator
