#pragma once

#include <cstdint>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSRect.h"
#include "kslib/KSVector.h"

class AbortTester;

// One pixel of the ring just outside a spot's mask: its absolute position and, per channel,
// how much the target there differs from the bilinear source sample (slots beyond the
// source's channels stay 0).
struct BoundaryData
{
    int32_t x = 0;
    int32_t y = 0;
    float difference[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    bool operator==(const BoundaryData& o) const
    {
        return x == o.x && y == o.y && difference[0] == o.difference[0] && difference[1] == o.difference[1]
            && difference[2] == o.difference[2] && difference[3] == o.difference[3];
    }
};

// Row-major: y ascending, then x.
using BoundaryList = std::vector<BoundaryData>;

// The heal of one spot: the source texture plus a Shepard (inverse-distance cubed)
// interpolation of the ring differences. Images are float, 1 to 4 interleaved channels;
// the mask is 16-bit, 0 outside the spot and v weighing a pixel by v / 32768. The source
// position is where the mask's top-left pixel lies in the source. Full-width strips of the
// mask's rectangle give, joined top first, the list of the whole rectangle, and the
// membrane computes each pixel from the list and the source alone, so a heal in strips is
// bit-identical to the single pass.

// Empties list and appends the zero pixels of rect (inside the mask's bounds) that touch a
// non-zero pixel among their eight neighbours; the rect's first and last columns look no
// further out, rows above and below the rect are read inside the mask. Nothing for a mask
// under 2 pixels wide or high.
void FindOutsideBoundary(const SingleChannelImage<uint16_t>& mask, const IntRect& rect, BoundaryList& list);
// Fills every record's differences: target - bilinear source at (x, y) + offset.
void ComputeBoundaryDifferences(const Image<float>& source, Vector2<float> offset, const Image<float>& target,
                                BoundaryList& list);
// Both of the above over the overlap of mask and target.
void FindBoundaryAndDifferences(const Image<float>& source, Vector2<float> sourcePosition,
                                const SingleChannelImage<uint16_t>& mask, const Image<float>& target,
                                BoundaryList& list);
// Heals the spot's pixels of mask bounds ∩ target bounds with the whole (non-empty) list:
// (source + interpolated difference - target) x weight + target, not clamped, as a clone
// writes. Pixels outside the spot (mask 0) are neither computed nor written. Asks the abort
// tester every row. A source of other than 1 to 4 channels writes nothing.
void ApplyMembrane(const Image<float>& source, Vector2<float> sourcePosition, const SingleChannelImage<uint16_t>& mask,
                   const BoundaryList& list, Image<float>& target, AbortTester* abort);
// The whole heal in one pass; nothing when the source position rounds to the mask's own
// top-left or the ring is empty.
void HealWithShepardsMethod(const Image<float>& source, Vector2<float> sourcePosition,
                            const SingleChannelImage<uint16_t>& mask, Image<float>& target, AbortTester* abort);
