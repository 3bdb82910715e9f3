#pragma once

#include "FrameworkLib/raw/CfaPattern.h"

class AbortTester;
class KSImageBuffer;

// Which code the demosaic loops run: the four-wide SSE2 loops or plain scalar ones. Both give
// identical bits; the scalar path exists so that this can be checked.
enum class DemosaicPath
{
    Vector,
    Scalar
};

// The frequency-domain demosaic of a 2 x 2 pattern in the perceptual domain of
// DemosaicToneTables. source: one channel of 16-bit samples (the linearised mosaic, absolute
// coordinates, non-negative); output: 16-bit, at least three channels, its bounds the tile.
// Writes red, green and blue of every tile pixel and maps every channel through the inverse
// tone table. False, output untouched, when the working region (the tile grown by
// kBayerTileMargin on each side, cut to the source) is 10 pixels or less in either direction, when the planes can't be
// had or for buffers of another layout. Cancellation throws RenderAbortException.
constexpr int kBayerTileMargin = 6;
bool BayerDemosaic(const KSImageBuffer& source, KSImageBuffer& output, const CfaPattern& pattern,
                   AbortTester* abortTester, DemosaicPath path = DemosaicPath::Vector);

// The Bayer layout seen from offset (x, y): 74 RGGB, 1021 GRBG, 1201 GBRG, 2110 BGGR, -1 none.
int BayerLayoutCode(const CfaPattern& pattern, int x, int y);

// Per pixel of a W x H working region (W, H >= 11), the weight of the horizontal C2 estimate
// from the variance of both estimates and the disagreement of one-sided predictions of M;
// the outer three rows and columns keep 0.5. Scratch allocation failure throws bad_alloc.
bool ComputeChromaBlendWeights(const float* m, const float* c2h, const float* c2v, int width, int height, float* k,
                               AbortTester* abortTester, DemosaicPath path = DemosaicPath::Vector);
