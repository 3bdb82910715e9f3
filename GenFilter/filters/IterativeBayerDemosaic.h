#pragma once

#include <cstdint>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Bayer demosaic in place by alternating colour-difference green refinements with a
// direction-masked green blend, then red and blue from colour differences against the
// refined green. On entry each pixel holds its raw sample and green a first estimate at red
// and blue sites. The backup receives the input and gives the raw red and blue back before
// the last chroma pass. False, image untouched, unless image and backup hold three 16-bit
// samples per pixel, the backup covers the image and the pattern is a 2- or 4-row Bayer
// (second greens folded in the kernel's copy). True, with nothing done, for an empty image.
bool IterativeBayerDemosaicKernel(KSImageBuffer& image, KSImageBuffer& backup, CfaPattern pattern, int iterations);

// The passes, on a folded Bayer pattern; each works in place and returns true.
// Green at red and blue sites: the mean of the four greens two away plus the site's
// colour less the mean of its four same-colour neighbours.
bool GreenFromColorDifferenceKernel(KSImageBuffer& image, const CfaPattern& pattern);
// 1 where the vertical greens are the better match (the horizontal pair lies further from
// the centre), 0 elsewhere; one byte per pixel, row-major over the image bounds.
bool GreenDirectionMaskKernel(const KSImageBuffer& image, std::vector<uint8_t>& mask);
// Green at red and blue sites blended from the horizontal and vertical estimates, weighted
// by the mask over a 13-cell diamond. Mode 0 averages the greens, mode 1 adds the chroma
// Laplacian along each direction.
bool MaskedGreenBlendKernel(KSImageBuffer& image, const CfaPattern& pattern, const std::vector<uint8_t>& mask,
                            int mode);
// Missing red and blue from colour differences against green (raw chroma only is read).
bool ChromaFromColorDifferenceKernel(KSImageBuffer& image, const CfaPattern& pattern);
// Red and blue follow the green detail: both move by green less its 8-neighbour mean.
bool ChromaDetailTransferKernel(KSImageBuffer& image);
// Red and blue of every pixel back from the backup; green stays.
void RestoreRawChromaKernel(KSImageBuffer& image, const KSImageBuffer& backup);
