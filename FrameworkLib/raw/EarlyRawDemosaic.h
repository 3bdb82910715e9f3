#pragma once

#include "FrameworkLib/raw/CfaPattern.h"

class AbortTester;
class KSImageBuffer;

// The full-resolution demosaic of the early raw pipeline: fills the tile (three 16-bit samples
// per pixel, red, green, blue) from the linearised mosaic under it (one 16-bit sample per
// pixel, pattern indexed by its coordinates). Until the program's own Bayer and X-Trans
// demosaics take their place, both are a plain fill: the pixel's own colour is its sample,
// each other colour the mean of that colour's samples in the 3 x 3 neighbourhood (5 x 5 when
// it has none), clipped to the mosaic. False, tile untouched, for sample sizes other than 2
// or a pattern that is not square.
bool demosaicBayer(const KSImageBuffer& source, KSImageBuffer& tile, const CfaPattern& pattern, AbortTester* abort);
bool demosaicXTrans(const KSImageBuffer& source, KSImageBuffer& tile, const CfaPattern& pattern, AbortTester* abort);
