#pragma once

#include "FrameworkLib/raw/CfaPattern.h"

class AbortTester;
class KSImageBuffer;

// The full-resolution demosaic of the early raw pipeline: fills the tile (16-bit, at least
// three channels) from the linearised mosaic under it (one 16-bit sample per pixel, pattern
// indexed by its coordinates) with the program's own Bayer (2 rows) or X-Trans (6 rows)
// demosaic. A tile too narrow for the demosaic's working region is demosaiced as part of a
// larger block and copied out; only a mosaic too small for the demosaic at all gets the
// plain fill (each missing colour the mean of its 3 x 3 or 5 x 5 neighbours). False, with
// the tile not fully written, when the demosaic refuses the buffers or runs out of memory:
// the caller must report it. Cancellation throws RenderAbortException.
bool demosaicFullResolution(const KSImageBuffer& source, KSImageBuffer& tile, const CfaPattern& pattern,
                            AbortTester* abort);

// The plain fill alone (square patterns, 16-bit buffers); false, tile untouched, otherwise.
bool demosaicPlainFill(const KSImageBuffer& source, KSImageBuffer& tile, const CfaPattern& pattern, AbortTester* abort);
