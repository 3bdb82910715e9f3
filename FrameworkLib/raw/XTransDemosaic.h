#pragma once

#include <cstdint>

#include "FrameworkLib/raw/CfaPattern.h"
#include "FrameworkLib/raw/MosaicContext.h"

class AbortTester;
class KSImageBuffer;

// The X-Trans working image is the raw kernels' mosaic copy: four 16-bit samples per pixel
// (red, green, blue and the upper green limit), the pattern at its own phase with second
// greens folded, and the Lab f(t) table.
using XTransWorkImage = MosaicContext;

// Demosaics one output tile (16-bit, at least three channels) of a 6 x 6-pattern mosaic
// (one channel of 16-bit samples) through the perceptual domain of DemosaicToneTables, with
// the one-pass directional interpolation and homogeneity selection. `margin` is how far the
// working rect reaches past the tile (cut to the mosaic); the default is enough for every
// tile pixel to come out as it does in a demosaic of the whole image. False, output
// untouched, for another sample size, a pattern that is not 6 x 6, when memory runs out or
// when nothing could be copied to the tile. Cancellation throws RenderAbortException.
constexpr int kXTransTileMargin = 30;
bool XTransDemosaic(const KSImageBuffer& raw, KSImageBuffer& output, const CfaPattern& pattern,
                    AbortTester* abortTester, int margin = kXTransTileMargin);

// Fills the two missing colours of every pixel of the working image in place. False when it
// has no four-sample pixels, its pattern is not 6 x 6 or the tile buffer can't be had.
bool XTransInterpolate(XTransWorkImage& image, AbortTester* abortTester);

// Converts count pixels of three 16-bit samples into Lab scaled by 64 (three int16 each).
void XTransRowToLab(const XTransWorkImage& image, const uint16_t* rgb, int16_t* lab, int count);
