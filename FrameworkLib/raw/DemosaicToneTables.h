#pragma once

#include <cstdint>
#include <vector>

class KSImageBuffer;

// The two tables between 16-bit raw values and the perceptual domain in which both
// demosaics interpolate: forward applies the demosaic tone curve and then the sRGB encoding
// (whole numbers 0..65535 stored as floats); inverse applies the sRGB decoding and then the
// tone curve's inverse, found by a secant search. Every table floors, none rounds.
struct DemosaicToneTables
{
    std::vector<float> forward;
    std::vector<uint16_t> inverse;
    int size = 0;

    // Builds both tables over `size` entries (the demosaics use 65,536).
    explicit DemosaicToneTables(int size);

    // The process-wide 65,536-entry instance, built once on first use; concurrent first
    // callers wait for it, and a build that throws is retried by the next caller.
    static const DemosaicToneTables& shared();

    // Maps every channel of every pixel within image's bounds (16-bit) through inverse,
    // back to the raw scale.
    void mapToRaw(KSImageBuffer& image) const;

    // The demosaic tone curve (single precision), before clamping to [0, 1].
    static float toneCurve(float x);
    // The curve table A[i] = floor(65535 x clamp(T(i / 65535), 0, 1)) that the inverse searches.
    static std::vector<int32_t> curveTable(int size);
};
