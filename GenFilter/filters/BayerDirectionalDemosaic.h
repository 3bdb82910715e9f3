#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;
struct NeighbourhoodPattern;

// Two-pass Bayer demosaic in place. Mode 1 (green): each red or blue site takes the green
// of the smoothest of four one-sided directions (ties: up, down, right, left). Any other
// mode (chroma): green sites take red and blue from their row and column neighbours, red
// and blue sites the other chroma along the smoother diagonal, both guided by green. The
// green pass must run first. False for a tile without three 16-bit samples per pixel or a
// pattern that is not a folded Bayer; true otherwise.
bool BayerDirectionalPassKernel(KSImageBuffer& image, int mode, CfaPattern pattern);

// Both passes on 512-pixel blocks grown by 4, then the joint bilateral refinement. False,
// tile untouched, for other tiles or patterns that are not 2- or 4-row Bayer.
bool BayerRefinedDemosaicKernel(KSImageBuffer& image, CfaPattern pattern);

// Re-estimates each pixel's missing channels from nearby raw samples of other colours,
// weighted by a spatial Gaussian and by the similarity of their colour in source. False
// when the images differ in size or lack three 16-bit samples per pixel.
bool CfaJointBilateralKernel(KSImageBuffer& destination, const KSImageBuffer& source, CfaPattern pattern, float wR,
                             float wG, float wB, float spatialSigma, float rangeSigma);

// Normalised Gaussian weights of the window's offsets (sigma 0: radius / 3), stored in the
// window and copied to the outputs; returns the number of offsets.
int GaussianWindowWeights(NeighbourhoodPattern& window, std::vector<std::array<int, 2>>& offsets,
                          std::vector<float>& weights, float sigma);

// Chroma at the middle of three greens a, b, c from chroma d (beside c) and e (beside a):
// linear in green when b lies strictly between a and c, else the mean plus the green
// Laplacian. Not capped.
int64_t InterpolateByGreen(int a, int b, int c, int d, int e);
