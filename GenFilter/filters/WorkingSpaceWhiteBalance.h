#pragma once

#include <cstddef>
#include <vector>

#include "kslib/KSRect.h"

class KSImageBuffer;

// White balance in a working colour space and the write-back of float working tiles, shared
// by the temperature/tint, basic-panel and detail code. All re-entrant: each call builds its
// own colour objects and keeps no state.

struct ChromaticityXY
{
    float x = 0.0f;
    float y = 0.0f;
};

// Robertson's method through the DNG layer's isotemperature table. The temperature is limited
// to 1000..100000 K (NaN to 1000) and the tint offset to -3000..3000 (NaN to 0) first.
ChromaticityXY temperatureTintToXy(float temperature, float tint);

// The 3x3 white-balance matrix (9 floats, row-major) and the camera white (3 floats) of a
// working space (colour-space code; 1002 Adobe RGB, 1003 and 1103 ProPhoto, 1005 Wide Gamut,
// anything else sRGB) for a temperature and tint: the space's own primaries serve as a pseudo
// camera profile whose colour conversion is set to that white. Vectors shorter than 9 and 3
// entries are grown (std::bad_alloc when they cannot be); longer ones keep their length.
void whiteBalanceMatrix(int colorSpace, std::vector<float>& matrix, std::vector<float>& white, float temperature,
                        float tint);

// One row of planar red, green and blue through the 3x3 matrix m (row-major): each channel is
// clipped at its level, mixed and floored at 0; where an input lay above its level and the
// clipped result has a luminance (0.3, 0.6, 0.1) above 0, the result is scaled to the
// luminance of the unclipped input through the matrix. Nothing is limited from above. The
// outputs may be the inputs.
void mixRgbPreservingHighlights(const float* inR, const float* inG, const float* inB, float* outR, float* outG,
                                float* outB, size_t count, const float levels[3], const float m[9]);

// Writes the first three samples of the float source into the destination over the overlap of
// both rects, further limited by `limit` when that covers two pixels or more. A 16-bit
// destination receives floor(v x its maximum) limited to 0..maximum (NaN to 0); a float one
// the values limited to 0..1 with clamp set (NaN to 0), or unchanged without. Any other
// sample size, a planar image or a source that is not float with three samples: nothing.
// Further destination samples (alpha) are left alone.
void writeFloatRgbTile(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& limit, bool clamp);
