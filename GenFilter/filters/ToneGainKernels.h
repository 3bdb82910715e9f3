#pragma once

#include <cstddef>

class KSImageBuffer;

// The encoding curve from linear to toned values behind the default and inverse tone
// tables: two cubics that meet at 0.196078; 0 below 0, 1 above 1.
float linearToneEncoding(float x);

// Linear interpolation in a table of n gains over 0..1. A position outside the table
// (NaN included) reads the nearest end, so the index never leaves the table.
float lookupGain(const float* table, int n, float t);

// The basic panel's global tone controls, gathered into a gain-table pair and applied to
// pixels. A pair is two tables of n gains: `lower` for the inputs x = i / (n - 1), `upper`
// for 1 + x; an input v maps to v * gain(v), so tables filled with 1 are the identity.
// Multiplying kernels multiply each entry by a gain of their own at the entry's input;
// remapping kernels replace each entry so that their curve follows the tables as they stand.
// All stateless, single precision, no allocation per pixel. The tables are built on one
// thread before a render's tasks start and only read while they run.
class ToneGainKernels
{
public:
    // One row of planar red, green and blue through the pair, keeping each pixel's hue
    // (the median channel is placed between the other two) and pulling outputs above 1
    // back towards their luminance. Non-finite inputs count as 0, inputs above 2 as 2;
    // outputs lie in 0..1. The outputs may be the inputs.
    static void applyToneGainTables(const float* inR, const float* inG, const float* inB, float* outR, float* outG,
                                    float* outB, size_t count, const float* lower, const float* upper, int n);

    // Exposure: the slope at black grows with 2^ev. A positive ev rolls off into 1 at
    // input 1 (only `lower` changes); a negative one darkens with a power shoulder to a
    // white level set by peakLevel and range and continues above 1 as a straight line.
    // The linear form is for camera-native raw data, the standard form for the rest.
    static void multiplyEvGainLinear(float* lower, float* upper, int n, float ev, float peakLevel, float range);
    static void multiplyEvGainStandard(float* lower, float* upper, int n, float ev, float peakLevel, float range);

    // Highlights and shadows (amount -100..100, never 0), bent at the image's own levels.
    // Negative highlights hold their mapping where the curve would fall, so a brighter input
    // never comes out darker.
    static void multiplyHighlights(float* lower, float* upper, int n, float amount, float brightLevel, float midLevel,
                                   float upperLevel);
    static void multiplyShadows(float* lower, float* upper, int n, float amount, float shadowLevel, float midLevel,
                                float upperLevel);

    // Contrast (amount -100..100) as an S-curve through (pivot, pivot).
    static void multiplyContrast(float* lower, float* upper, int n, float amount, float pivot);

    // Whites and blacks (-100..100): a levels-style remap of the tables' output; nothing
    // above the white point stays above 1.
    static void remapWhitesBlacks(float* lower, float* upper, int n, float whites, float blacks, float darkLevel,
                                  float brightOutput);

    // Folds a 16-bit tone curve (n codes 0..65535 over 0..1) after the tables, reading the
    // tables at the encoded input. Leaves the tables alone when its scratch row cannot be had.
    static void composeToneCurve16(float* lower, float* upper, int n, const int* curve);
    // A 16-bit tone curve applied to planar red, green and blue in place, with the hue rule.
    static void applyToneCurve16(float* r, float* g, float* b, size_t count, const int* curve, int n);

    // Forms off the stages' paths. The two image forms work in place on the first three
    // samples of each pixel of an interleaved float image.
    static void applyToneCurveToImage(KSImageBuffer& image, const float* table, int n);
    static void applyToneGainToImage(KSImageBuffer& image, const float* table, int n);
    static void multiplyHighlightsPiecewise(float* lower, float* upper, int n, float amount, float l1, float l2,
                                            float l3);
    static void multiplyShadowsPowerToe(float* lower, float* upper, int n, float amount, float ignored, float la,
                                        float lb, float lc);
    static void fillKneeGainTables(float* lower, float* upper, int n, float c, float b);
    static void fillToeTables(float* lower, float* upper, int n);
};
