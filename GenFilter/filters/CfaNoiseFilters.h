#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// --- Patch-match denoise of Bayer tiles --------------------------------------------------

using CfaOffsetList = std::vector<std::pair<int32_t, int32_t>>; // (dx, dy)

// Distinct pseudo-random displacements in [-radius, 0]^2: lattice 1 the green quincunx
// (dx + dy even), any other the red/blue lattice (even dx and dy). The request is capped at
// the number of distinct displacements there are. The sequence depends only on the seed
// (the C library's generator sequence, drawn from private state), so concurrent calls and
// repeated runs agree. Returns the number written.
int randomCfaOffsets(int lattice, uint32_t seed, int radius, int requested, CfaOffsetList& list, bool includeZero);

// Two matching passes over blocks of 400 (grown by 16): each 2 x 2 cell is averaged with
// the most similar of six displaced cells when their distance is at most 16 x level x 65535.
bool CfaCellDenoiseKernel(KSImageBuffer& tile, CfaPattern pattern, float level);
bool CfaCellMatchKernel(const KSImageBuffer& source, KSImageBuffer& destination, CfaPattern pattern, int margin,
                        int radius, int count, int threshold, const CfaOffsetList& offsets);
// Averages every sample of one colour with the displaced same-colour samples (seed 23,
// `count` offsets within `radius`) whose nine-sample signature differs from its own by at
// most `threshold` on average, up to `maxMatches` samples each; a match feeds both ends.
// Writes only samples that found a match; nothing happens unless source and destination are
// 16-bit images of equal bounds. Candidates that fall off the colour's lattice are skipped.
void CfaSameColourAverageKernel(const KSImageBuffer& source, KSImageBuffer& destination, CfaPattern pattern, int colour,
                                int distance, int radius, int count, int maxMatches, int threshold);

// (quotient, remainder) of the summed absolute differences over n.
std::pair<int32_t, int32_t> meanAbsoluteDifference(const int32_t* a, const int32_t* b, int n);
void gatherCross9(const uint16_t* centre, ptrdiff_t o1, ptrdiff_t o2, ptrdiff_t o3, ptrdiff_t o4, int32_t record[9]);
void gatherCross9Rotated(const uint16_t* centre, ptrdiff_t o1, ptrdiff_t o2, ptrdiff_t o3, ptrdiff_t o4,
                         int32_t record[9]);

// --- Banding filter --------------------------------------------------------------------

struct BandingSettings
{
    float sigma2[8] = {}; // noise variance per DCT frequency
    float v = 0.f; // base variance
    float energyLimit = 0.f;
};

void setBandingNoiseLevel(BandingSettings& settings, float strength);
// Orthonormal 8 x 8 DCT-II in place (direction < 0), its inverse otherwise.
void dct8x8(int direction, float block[64]);
// Attenuates the purely horizontal and purely vertical frequencies of the four phase
// blocks of one window, pair by pair, where their high-frequency energy is low.
void dctPairShrink(const BandingSettings& settings, float blocks[4][64]);
// Splits every sample into its 17 x 17 same-colour mean and residual and filters the
// residual in overlapping windows. Samples that no window covers fully keep the uncovered
// share of their residual.
bool bandingFilterPass(const BandingSettings& settings, KSImageBuffer& tile, const CfaPattern& pattern);
// Settings for strength 2/255, then the pass. False, tile untouched, unless the tile holds
// 16-bit samples and the pattern is a 2- or 4-row Bayer (second greens folded in place).
bool CfaBandingFilterKernel(BandingSettings& settings, KSImageBuffer& tile, CfaPattern& pattern);

// --- Outlier filter ------------------------------------------------------------------

// Replaces outlying samples of a 16-bit Bayer tile. Each block of 256 (grown by 10) is
// cleaned (bilinear demosaic, domain-transform smoothing, chroma median); per colour the
// tile's own sample is restored where it lies within that colour's threshold of the cleaned
// value, and the block comes back with the cleaned channels. Folds second greens in the
// pattern; false, tile untouched, for a pattern that is not a 2- or 4-row Bayer or when all
// three thresholds are 0. Buffers that cannot be had throw std::bad_alloc.
bool CfaOutlierFilterKernel(KSImageBuffer& tile, CfaPattern& pattern, float redThreshold, float greenThreshold,
                            float blueThreshold);

// Chroma median of the four pixels two away, in an opponent space; only pixels whose chroma
// power falls below 0.7225 of the median's are replaced.
void ChromaMedianKernel(KSImageBuffer& image);
// Restores reference samples of one colour within threshold of the processed value (or of
// the reference's local mean); returns the percentage of visited samples replaced.
int CfaOutlierTestKernel(const KSImageBuffer& reference, KSImageBuffer& processed, int colour,
                         const CfaPattern& pattern, int window, float threshold, bool localMean);
