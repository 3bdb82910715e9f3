#pragma once

// Plain float model of the shadow and highlight filter, the oracle of the Halide graph. Every
// stage is computed on its own region with the same formulas, in the same order of float
// operations; exp and log are the C library's, so results differ from the graph's polynomial
// forms in the last bits only.

#include <array>
#include <cstddef>
#include <vector>

namespace shadowhighlight::model {

struct Params
{
    int p1 = 4;
    float p2 = 50.0f, p3 = 1.0f, p5 = 4.5f, p9 = 0.775f;
    float p6 = -1.0f, p7 = 0.127f, p8 = 0.31f;
    float p10 = 0.38f, p11 = 0.47f, p12 = 0.39f;
};

// Interleaved float image with its first pixel at (0, 0), channel 0.
struct Image
{
    int width = 0, height = 0, channels = 0;
    std::vector<float> data;
    float raw(int x, int y, int c) const
    {
        return data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels) + std::size_t(c)];
    }
    float clamped(int x, int y, int c) const;
};

struct Interval
{
    int lo = 0, hi = -1;
};

// A float plane set over columns x0.., rows y0.., planes 0..planes - 1; reads outside fail.
struct Plane
{
    int x0 = 0, y0 = 0, width = 0, height = 0, planes = 1;
    std::vector<float> values;

    Plane() = default;
    Plane(Interval xs, Interval ys, int planeCount);
    float& at(int x, int y, int k = 0);
    float operator()(int x, int y, int k = 0) const;
};

// Pointwise pieces, as the graph's ShadowHighlightMath.
float doubleLog(float v);
float doubleLogInverse(float u);
int clampedIndex(float v, int lo, int hi);
float finiteIntensity(float v);
float detailGain(float p9);
float highlightBandMask(float v, float lowEdge, float highEdge, float width);
float shadowBandMask(float v, float p6, float p7, float p8);
float remapEntry(int x, float p2);

// Every stage of the filter over the regions that the output (the image's own region) needs.
struct Result
{
    // Per-level regions: level[j] what the decimations need, direct[j] what the collapse reads.
    std::array<Interval, 6> levelX, levelY, directX, directY;

    Plane intensity;
    std::array<Plane, 6> highlightGuide, highlightPyramid, highlightOut;
    Plane shadowMask, color, color2;

    Plane shadowIntensity, shadowMask1;
    int remapLo = 0;
    std::vector<float> remap;
    std::array<Plane, 6> shadowPyramid, shadowGuide, shadowOut; // shadowPyramid[0] is not stored
    Plane shadowColor, output;
};

Result run(const Image& image, const Params& params);

} // namespace shadowhighlight::model
