#pragma once

#include <array>
#include <cstdint>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// One neighbourhood case (0 to 8) per cell of a 6 x 6 X-Trans pattern: 0 to 3 fall on red
// and blue cells, 4 to 8 on green cells of an ordinary layout.
using XTransCaseTable = std::array<std::array<uint32_t, 6>, 6>;

XTransCaseTable ClassifyXTransSites(const CfaPattern& pattern);

// The X-Trans demosaics work in place on tiles with three interleaved 16-bit samples per
// pixel and leave the two outermost rows and columns (the margin of the directional one)
// as they came. False, image untouched, for other sample sizes or a pattern of other than
// 6 x 6 entries.

// Fixed-weight averages by the case of each pixel's cell.
bool XTransLinearDemosaicKernel(KSImageBuffer& image, CfaPattern pattern);
// Green at red and blue sites corrected by the local curvature of the site's colour, then
// red and blue by colour differences, then (unless integerVariants) edge smoothing.
bool XTransColorDifferenceDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern);
// Red and blue everywhere by colour differences to a green that is already complete.
bool XTransChromaKernel(KSImageBuffer& image, CfaPattern pattern);
// Green at red and blue sites from the directions nearly as smooth as the smoothest one,
// then XTransChromaKernel. Margins below 2 count as 2.
bool XTransDirectionalDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern,
                                     int margin);

// The workspace demosaic: the tile (the CFA sample of each pixel in the channel of its
// colour) is copied into a four-sample workspace, interpolated there with the one-pass
// directional interpolation and homogeneity selection of the live X-Trans road, and written
// back over the whole tile, margins included. False, tile untouched, for the tiles the other
// X-Trans kernels refuse or when the workspace cannot be had.
bool XTransWorkspaceDemosaic(KSImageBuffer& image, const CfaPattern& pattern);

// The direction rule on its own: estimates at double scale, divisor 2n, no clamp.
int32_t CombineFourDirections(const RawKernelContext& context, const int32_t estimates[4], const int32_t gradients[4]);
int32_t CombineTwoDirections(const RawKernelContext& context, const int32_t estimates[2], const int32_t gradients[2]);
// Plain-scale three-component estimates; each component (sum + n / 2) / n.
std::array<int32_t, 3> CombineTwoDirectionsRgb(const RawKernelContext& context, const int32_t first[3],
                                               const int32_t second[3], const int32_t gradients[2]);
