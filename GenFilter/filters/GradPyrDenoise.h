#pragma once

#include <vector>

class AbortTester;
class KSImageBuffer;
class ProgressUpdateSink;

// Gradient-pyramid noise reduction of the detail stage. Planes are w x h floats and YUV
// images w x h pixels of three interleaved floats (Y, U, V), rows packed; YUV is the
// analogue-video transform of linear RGB. Kernels allocate at most scratch memory and
// report nothing; std::bad_alloc and RenderAbortException pass through to the caller.

// One edge-field entry: the change from a pixel towards two of its neighbours. The axis
// field holds (right, below), the diagonal field (lower right, lower left).
struct EdgeValue
{
    float first = 0.0f;
    float second = 0.0f;
};
static_assert(sizeof(EdgeValue) == 2 * sizeof(float), "edge fields are smoothed as packed floats");

// Edge fields (the caller zeroes both, w * h entries each): measured for 1 <= x <= w - 2,
// 0 <= y <= h - 2, smoothed, then weighted by 0.5 * Y + 0.5 of the pixel.
void computeLumEdgeFields(const float* plane, EdgeValue* axis, EdgeValue* diagonal, int w, int h);
void computeColorEdgeFields(const float* yuv, EdgeValue* axis, EdgeValue* diagonal, int w, int h, float weightY,
                            float weightU, float weightV);
// Five-tap Gaussian (sigma 2) smoothing in place, columns then rows, mirrored at the ends;
// skipped below 4 x 4 entries.
void smoothEdgeField(EdgeValue* field, int w, int h);
void smoothTripletField(float* field, int w, int h);
// Linear YUV to the YUV of tone-encoded RGB, on which colour edges are measured.
void toPerceptualYuv(const float* source, float* destination, int count);

// Edge-aware recursive smoothing over `levels` levels. The input receives the fine level
// (after level 0); `middle` the level levels / 2; `finalOut` the last one. `finalOut` of
// the colour form may be the image itself, which then is smoothed in place.
void smoothLumLevels(float* plane, const EdgeValue* axis, const EdgeValue* diagonal, float* finalOut, float* middle,
                     int w, float detail, int h, int levels, AbortTester* abort);
void smoothColorLevels(float* yuv, const EdgeValue* axis, const EdgeValue* diagonal, float* finalOut, float* middle,
                       int w, float amount, int h, int levels);
// The production colour form: only the final level, in place, each weight computed once
// for a pass and its opposite pass. std::bad_alloc when its weight image cannot be had.
void smoothColorInPlace(const EdgeValue* axis, const EdgeValue* diagonal, float* yuv, int w, float amount, int h,
                        int levels, AbortTester* abort);

// Writes channel Y of `work` for 2 <= x <= w - 3, 2 <= y <= h - 3 from the three levels,
// leaning towards the fine level where the smoothing lost local contrast on a gradient,
// then blends with the source luminance by strength / 100.
void recombineLumLevels(const EdgeValue* axis, const float* sourceYuv, float* work, const float* finalLevel,
                        const float* middleLevel, const float* fineLevel, float a, float strength, int w, int h);

// Binomial 3 x 3 reduction by two; half pixel (i, j) sits on full pixel (2i, 2j). Refused
// (nothing written) for empty rects, a destination more than half the source, or
// different channel counts. Both images: packed float pixels of at least three channels.
void reduceByTwo(const KSImageBuffer& source, KSImageBuffer& destination);
// Bilinear enlargement of channels 0..2; positions beyond the source repeat its last row
// or column.
void enlargeByFactor(const KSImageBuffer& source, KSImageBuffer& destination, int factor);

struct DenoiseSettings
{
    float lumStrength = 0.0f; // 0..100; the luminance branch runs above 0
    float colorStrength = 0.0f; // 0..100; the colour branch runs above 0
    int levels = 6; // clamped to 1..11
    float detail = 50.0f; // 5..95: luminance detail to keep
    float smooth = 25.0f; // 1..99: colour smoothing
};

// Denoises a packed three-channel float YUV image in place: colour at half resolution on U
// and V, luminance at full resolution on Y. `statistics` are the 28 measure percentiles
// (entry 17 luminance noise, 24 colour noise). Reports progress 0, 0.1, 0.6 and 1.
// Throws std::invalid_argument for another image layout. std::bad_alloc and
// RenderAbortException pass through with channel Y as it was on entry.
void doDenoise(KSImageBuffer& work, const DenoiseSettings& settings, const std::vector<float>& statistics,
               ProgressUpdateSink* progress, AbortTester* abort);
// The older form with the reference colour smoother and no progress; kept as the yardstick
// that doDenoise is checked against.
void doDenoiseReference(KSImageBuffer& work, const DenoiseSettings& settings, const std::vector<float>& statistics,
                        ProgressUpdateSink* progress, AbortTester* abort);
