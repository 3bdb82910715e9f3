#pragma once

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// The demosaic dispatchers of the raw colour path: each runs exactly one method, chosen by
// the level, on a 16-bit tile with three samples per pixel, in place.

// Bayer: refuses (false, tile untouched) unless the tile holds 16-bit samples, the pattern
// has 2 or 4 rows and, with second greens folded, its top-left 2 x 2 holds exactly two
// greens. Levels: 0 block fill, 1 bilinear, 2 (and above 12, and negative) adaptive, 3 AHD,
// 4 sinc, 5 sharp polyphase, 6 diagonal lattice (always true), 7 edge-directed, 8 and 9 the
// workspace demosaics, 10 the directional passes, 11 the refined directional demosaic,
// 12 luma-chroma. With toneFlag the method works in the perceptual domain of the demosaic
// tone tables and the result is mapped back to the raw scale; a method that fails leaves
// the tile as it came.
bool RunBayerDemosaic(const RawKernelContext& context, KSImageBuffer& tile, CfaPattern pattern, int level,
                      bool toneFlag);

// X-Trans: false unless the tile holds 16-bit samples and the pattern has 6 rows. Methods 0
// and 1 linear, 4 directional (margin 2), 3 the workspace demosaic (which this kernel set
// does not have: false), every other value the colour-difference demosaic.
bool RunXTransDemosaic(const RawKernelContext& context, KSImageBuffer& tile, CfaPattern pattern, int method,
                       bool toneFlag);
