#pragma once

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/SpotFixInfo.h"
#include "kslib/KSRect.h"
#include "kslib/KSVector.h"

// Where a spot lies, what it writes and what it reads, in pixels of the render's full-image
// rectangle. The stage, its input rectangle and the render-cache delta all take their
// rectangles from here, so that they agree to the pixel.
namespace SpotFixGeometry {

// The spot's stroke read from its text form.
BrushStroke strokeOf(const SpotFixInfo& spot);

// A spot is applied only with a first source point within two image sizes: anything further
// is no place the tool can put, and W x sx would overflow the pixel arithmetic.
bool hasUsableSource(const SpotFixInfo& spot);

// (floor x0, floor y0, ceil x1, ceil y1) of the stroke's feathered bounds; empty for a stroke
// without points. Limited to +-2^30 so that far-off or huge strokes stay integers.
IntRect pixelRect(const BrushStroke& stroke, const IntRect& full);
// The rectangle the spot's mask covers: its pixel rectangle grown by 1.
IntRect maskRect(const BrushStroke& stroke, const IntRect& full);

// The erase pass's stroke: the spot's whole feathered footprint at full strength (radius
// ceil(R) with R = r + feather width, no feather, opacity 100).
BrushStroke eraseStroke(const BrushStroke& stroke, const IntRect& full);

// The source point of pixel (clipLeft, clipTop) of the spot's mask rectangle, fraction kept,
// in single precision as the apply pass computes it.
Vector2<float> sourceCorner(const SpotFixInfo& spot, const BrushStroke& stroke, const IntRect& full,
                            const IntRect& mask, int clipLeft, int clipTop);

// What one spot touches: footprint (everything the erase pass restores, which holds
// everything the apply pass writes) and source (what the apply pass reads, with the bilinear
// neighbour and a pixel to spare). Empty rectangles for a part that does not exist: no points,
// no usable source or an opacity below 1.
struct SpotRects
{
    IntRect footprint;
    IntRect mask;
    IntRect source;
};
SpotRects spotRects(const SpotFixInfo& spot, const IntRect& full);

} // namespace SpotFixGeometry
