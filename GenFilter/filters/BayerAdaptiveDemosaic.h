#pragma once

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Demosaics a Bayer tile block by block (512-pixel blocks grown by 6) in three passes:
// green, red, blue. With context.integerVariants the passes average the directions whose
// gradient is close to the smoothest; without, they work through a luminance estimate and
// the block is then edge-smoothed. False, tile untouched, for a tile without three 16-bit
// samples per pixel or a pattern that is not a 2- or 4-row Bayer.
bool BayerAdaptiveDemosaicKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern);

// One pass in place: mode 1 green, 0 red, 2 blue. False without work for a margin below 2
// or an unusable tile or pattern.
bool BayerAdaptivePassKernel(const RawKernelContext& context, KSImageBuffer& image, int mode, CfaPattern pattern,
                             int margin);
