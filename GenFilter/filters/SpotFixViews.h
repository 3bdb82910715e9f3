#pragma once

#include <cstdint>
#include <vector>

#include "GenFilter/filters/SpotFixBlend.h"
#include "kslib/KSImage.h"

class AbortTester;
class ProgressRange;

// Taps of a separable filter; tap k weighs the sample k - n / 2 places away.
struct ConvolutionKernel
{
    std::vector<float> taps;
};

// The diagnostic views of a spot: instead of healing, every channel of the target over the
// spot's rectangle shows one grey value per pixel.

// Zeroes the image, then writes 1 at every listed position inside it.
void MakeBoundaryImage(const BoundaryList& list, SingleChannelImage<float>& image);
// Every row convolved with the row kernel, then every column with the column kernel, both
// zero-padded; a kernel without taps writes 0. Progress goes to range in proportion to the
// tap counts; the abort tester is asked after each pass.
void ConvolveSeparable(SingleChannelImage<float>& image, const ConvolutionKernel& rowKernel,
                       const ConvolutionKernel& columnKernel, AbortTester* abort, ProgressRange& range);
// The spot's outside ring: 1 on it, 0 elsewhere.
void ShowBoundary(const SingleChannelImage<uint16_t>& mask, Image<float>& target);
// The ring smoothed by a convolution pyramid (analysis h, level g, synthesis h2), as the
// membrane spreads it. Coarser levels start zeroed, so samples no finer sample reaches are 0.
void ShowMembraneWeights(const Image<float>& source, Vector2<float> sourcePosition,
                         const SingleChannelImage<uint16_t>& mask, Image<float>& target, AbortTester* abort);
