#pragma once

#include <cstdint>
#include <memory>

#include "FrameworkLib/color/Lut1D.h"

class KSImageBuffer;

// The hue colours of the hue controls: each hue drawn in LCh at a fixed chroma with a
// lightness that follows the hue (yellow light; red, green and blue darker), not the HSV
// circle. Built once, read-only afterwards.
class CIELABColorWheel
{
public:
    struct Rgb8
    {
        uint8_t r, g, b;
    };

    static const CIELABColorWheel& instance();
    CIELABColorWheel();

    // The 8-bit sRGB colour of a hue in radians.
    Rgb8 colorForHue(float hue) const;
    // A size x size RGBA image of the hue disc (8-bit, sRGB), transparent grey outside it;
    // with cross, a line of lightness 0 through the centre. Empty for sizes below 2.
    std::shared_ptr<KSImageBuffer> makeColorWheel(int size, bool cross) const;

    // Normalised lightness and chroma of a hue, interpolated in the two tables.
    void lookupHue(float hue, float& lightness, float& chroma) const;
    // The lightness formula the table samples.
    static float lightnessForHue(float hue);

    int hueTableSize = 4096;
    Lut1DBuffer lightnessByHue;
    Lut1DBuffer chromaByHue;
};
