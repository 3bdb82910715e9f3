#pragma once

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Copies source into destination, then blends each channel of the pixels at least margin
// (2 or more) inside the source towards its 3 x 3 binomial average wherever the luminance
// edge measure E exceeds threshold, by E / (E + 1020). Both images need three 16-bit
// samples per pixel and destination must cover source; otherwise nothing is written.
void EdgeSmoothingKernel(const KSImageBuffer& source, KSImageBuffer& destination, int threshold, int margin);

// The same with integer arithmetic, keeping each pixel's own CFA channel.
void CfaEdgeSmoothingKernel(const KSImageBuffer& source, KSImageBuffer& destination, const CfaPattern& pattern,
                            int threshold, int margin);
