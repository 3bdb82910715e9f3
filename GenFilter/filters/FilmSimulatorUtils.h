#pragma once

#include "kslib/KSRect.h"

class KSImageBuffer;
class PixelOrganization;

// Shared pixel routines of the finishing stages: float working images to and from 8- and
// 16-bit frame buffers with the gamma exchange between colour spaces, grey to colour, and
// the masked blend of an adjustment layer. Images are interleaved and tightly packed (pixel
// stride = channel count); layouts a routine cannot handle leave its output untouched. Each
// call writes only inside its rectangle and keeps no state, so tiles may run in parallel.

// The gamma of an organisation's colour space: ProPhoto 1.8, the linear spaces 1.0, every
// other code 2.2. (A profile-tagged image, code 5000, counts as 2.2.)
float imageGamma(const PixelOrganization& organization);

// Converts the float source into the 8- or 16-bit destination over the overlap of both,
// sample by sample for the common channels: v limited to 0..1 (NaN to 0), raised to
// gamma(source) / gamma(destination) when the gammas differ, then floor(v x maximum + 0.5)
// with the destination's maximum sample value. The source is only read; destination samples
// beyond the source's channels keep their values. With tryVectorized the row-vector path is
// asked first; it differs from this one by at most 1 per sample.
void toFrameBuffer(const KSImageBuffer& source, KSImageBuffer& destination, bool tryVectorized);
// The row-vector path: takes the call (true) when both images have the same 3 or 4 channels,
// both or neither with alpha, and packed pixels; otherwise false, touching nothing. Writes
// nothing (and answers true) for a destination that is neither 8- nor 16-bit. The power is
// applied even when the gammas agree. Rows of more than 20000 samples take their scratch from
// the heap (std::bad_alloc when it cannot be had).
bool toFrameBufferVectorized(const KSImageBuffer& source, KSImageBuffer& destination);

// The grey sample of each pixel into the colour image's samples 0..2, and the grey image's
// alpha into sample 3 when both have one, over the overlap. Float images only.
void expandGrayToColor(const KSImageBuffer& gray, KSImageBuffer& color);

// target = below + (layer - below) x weight over the target's bounds, for every sample of a
// grey or RGB target (alpha included; other colour counts: nothing). Inside the mask area
// (target ∩ mask bounds ∩ maskArea; none without a mask) the weight is mask sample / 32768 x
// opacity, not limited; outside it is opacity when outsideOn, else 0, with whole copies of
// layer (opacity from 0.999999 up) or below. layer and below must be float images of the
// target's channel count that cover its bounds, the mask a one-channel 16-bit image; the
// target may be the layer image itself.
void blendWithMask(const KSImageBuffer& layer, const KSImageBuffer& below, const KSImageBuffer* mask,
                   const IntRect& maskArea, bool outsideOn, float opacity, KSImageBuffer& target);

// 8- or 16-bit samples into the float destination of the same channels as sample / maximum
// (not limited: 16-bit samples above the maximum give values above 1), a float source copied;
// then, over the converted overlap only, the colour samples raised to gamma(source) /
// gamma(destination) when the gammas differ. Alpha is scaled, never raised.
void fromFrameBuffer(const KSImageBuffer& source, KSImageBuffer& destination);
