#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FrameworkLib/raw/CfaPattern.h"
#include "kslib/KSRect.h"

class KSImageBuffer;

// The private working copy of a raw tile that the demosaics interpolate in:
// three 16-bit samples per pixel (four, the last 0, for a 6 x 6 pattern), the pattern
// re-based to the copy's origin and a table of the CIE Lab f(t). One kernel call owns it.
struct MosaicContext
{
    int failed = 0; // 1 when the pixel copy could not be had
    std::unique_ptr<uint16_t[]> pixels3;
    std::unique_ptr<uint16_t[]> pixels4;
    IntRect rect; // image coordinates of pixel (0, 0) and of the end of the rows
    int width = 0;
    int height = 0;
    int n = 0;
    std::vector<std::vector<int>> pattern; // [row mod n][column mod n] of the copy, 3 folded into 1
    std::vector<float> labTable;

    // From a 16-bit image over its bounds: one sample per pixel is replicated into red,
    // green and blue, three or more give their first three.
    static void fromImage(MosaicContext& context, const KSImageBuffer& image, const CfaPattern& pattern);
    // From width x height floats (row after row) over rect, each truncated to 16 bits.
    static void fromValues(MosaicContext& context, const float* values, const IntRect& rect, const CfaPattern& pattern);
    // 16-bit RGB to Lab scaled by 64 (a, b by 500 x 64 and 200 x 64) through labTable.
    static void toLab(const MosaicContext& context, const uint16_t* rgb, int16_t* lab);
};

// The ring of the given width (at most half the width and height) of a 6 x 6-pattern copy
// with four samples per pixel: each colour other than the pixel's own becomes the integer
// mean of that colour in the 3 x 3 neighbourhood inside the copy. Other copies are left alone.
void fillXTransBorder(MosaicContext& context, int border);
