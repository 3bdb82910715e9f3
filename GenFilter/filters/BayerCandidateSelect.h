#pragma once

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Merges two demosaiced candidates of a Bayer tile pixel by pixel: where the smoothed
// horizontal green gradient of the image's raw greens exceeds the vertical one by more than
// 256 the vertical candidate wins, the other way round the horizontal one, otherwise their
// average. Margins below 3 count as 3. Runs only for integer variants; false, image
// untouched, without them, for an empty image, for images without three 16-bit samples per
// pixel, candidates that do not cover the image or a pattern that is not a 2- or 4-row
// Bayer with a red site.
bool DirectionalCandidateSelectKernel(const RawKernelContext& context, KSImageBuffer& image, CfaPattern pattern,
                                      int margin, const KSImageBuffer& vertical, const KSImageBuffer& horizontal);

// Refines a demosaiced Bayer tile in place in three passes (green at red and blue sites,
// the row's chroma at green sites, the other chroma at red and blue sites), each a weighted
// mean of the four neighbouring colour differences with weights that fall with the local
// gradients. Raw samples stay. False, image untouched, for images without three 16-bit
// samples per pixel or a pattern that is not a 2- or 4-row Bayer.
bool WeightedColorDifferenceRefineKernel(KSImageBuffer& image, CfaPattern pattern);
