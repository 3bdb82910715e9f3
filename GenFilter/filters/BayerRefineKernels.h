#pragma once

#include <cstdint>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Bayer demosaic from a one-sample 16-bit CFA source into an RGB destination over the
// common area: sample, 2-D high-pass and red-minus-blue difference, the difference
// estimated along rows and columns and fused by chromaDirectionWeights. False, destination
// untouched, for a common area below 11 x 11 or when its planes cannot be had.
bool AdaptiveChromaDemosaicKernel(const KSImageBuffer& source, KSImageBuffer& destination, const CfaPattern& pattern);
// Weight of the row estimate in 1/10000 per pixel (5000 within 3 of the edges), from
// one-sided variances and second-difference energies; products in 64 bits.
bool chromaDirectionWeights(const int32_t* p0, const int32_t* dh, const int32_t* dv, int width, int height,
                            int32_t* weights);
