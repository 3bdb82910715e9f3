#pragma once

#include <vector>

#include "FrameworkLib/raw/CfaPattern.h"

class KSImageBuffer;
struct RawKernelContext;

// Per-colour noise levels of a Bayer raw image and the high-ISO smoothing of the raw colour
// path. Images hold 16-bit samples, the CFA sample of each pixel in the channel of its colour.

// The summed-area table of one colour's samples over the crop (crop-relative, row-major,
// width x height, inclusive of the entry's own row and column). Kept in double so that the
// window sums taken from it are exact.
void BuildColourIntegral(const KSImageBuffer& crop, int colour, const CfaPattern& pattern, std::vector<double>& table);

// The root-mean-square deviation of the colour's samples from their (4 (w / 2) + 1)-square
// same-colour mean; writes to `level` the deviation level below which all but `share` of the
// visited samples lie (1 when none is visited or share >= 1). The pattern has its second
// greens folded already.
float ChannelDeviationLevel(const KSImageBuffer& crop, int colour, const CfaPattern& pattern, int window, float& level,
                            float share);

// The deviation levels of red, green and blue over the image's top-left 400 x 400 (shares
// 0.2, 0.03, 0.1). The outputs stay as they were for a pattern that is not a 2- or 4-row
// Bayer (second greens are folded in the caller's pattern) or an image that is not 16-bit
// with three samples a pixel. The context is not used.
void EstimateChannelLevels(const RawKernelContext& context, const KSImageBuffer& image, CfaPattern& pattern, float& red,
                           float& green, float& blue);

// Demosaics a 16-bit Bayer image of ISO 401 and above in place (bilinear, through the demosaic
// tone tables) and writes it, smoothed with the domain-transform filter, to the destination.
// False, both images unchanged, for lower ISOs, a set skip flag, a pattern without 4 rows or
// images of other sample sizes; false as well when the demosaic refuses.
// The spatial sigma of the high-ISO smoothing: (log2(iso / 100) - 1) x 0.7 + 0.6, iso / 100
// in whole hundreds; one rule for every ISO band.
float HighIsoSigmaSpatial(int iso);
bool DenoiseHighIsoBayer(KSImageBuffer& image, KSImageBuffer& destination, int iso, const CfaPattern& pattern,
                         int columnOffset, int rowOffset, bool skip);
