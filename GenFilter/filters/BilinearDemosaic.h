#pragma once

#include "GenFilter/filters/RawKernelContext.h"

class KSImageBuffer;

// Fills the two missing colours of every pixel of a Bayer tile by integer averaging of
// the nearest samples: a row pass, then a column pass that also refines the green of the
// red and blue sites. False, tile untouched, for a tile without three 16-bit samples per
// pixel, narrower or lower than 2 pixels, or a pattern that is not a 2- or 4-row Bayer.
bool BilinearDemosaicKernel(KSImageBuffer& tile, CfaPattern pattern);

// The two passes on a folded pattern and a checked tile.
void BilinearRowPass(KSImageBuffer& tile, CfaPattern pattern);
void BilinearColumnPass(KSImageBuffer& tile, CfaPattern pattern);
