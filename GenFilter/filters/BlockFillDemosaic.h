#pragma once

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Gives every pixel of each aligned 2 x 2 Bayer block the block's red and blue and a green
// (the mean of the block's two greens at the red and blue sites). An odd last row or
// column keeps its input. False, tile untouched, for a tile without three 16-bit samples
// per pixel or a pattern that is not Bayer.
bool BlockFillDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern);

// The same fill on the blocks that start within margin (rounded up to even) of an edge.
void BorderBlockFillKernel(KSImageBuffer& tile, CfaPattern pattern, int margin);
