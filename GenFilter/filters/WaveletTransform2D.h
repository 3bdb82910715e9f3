#pragma once

#include <vector>

// A periodic two-channel filter for waveletFilterStep: coefficients cc, their mirror cr
// (the high-pass filter) and the offsets at which both start. Only the 4-coefficient
// Daubechies filter is known to this program.
struct WaveletFilter
{
    int order = 0;
    std::vector<float> cc;
    std::vector<float> cr;
    int ioff = 0;
    int joff = 0;

    // The filter of the given order; every order but 4 gives the order-4 filter.
    static WaveletFilter daubechies(int order);
};

// One level over a[0..n-1] in place; direction >= 0 forward, < 0 inverse. Fewer than four
// values are left alone. `filter` is read only by waveletFilterStep.
typedef void (*WaveletStep)(float* a, int n, int direction, const WaveletFilter* filter);
void daubechies4Step(float* a, int n, int direction, const WaveletFilter* filter = nullptr);
void waveletFilterStep(float* a, int n, int direction, const WaveletFilter* filter);

// Transforms a row-major width x height array in place over `levels` levels: rows, then
// columns, on the low band that halves with every level.
void runWaveletLevels(float* data, int width, int height, int direction, WaveletStep step, int levels,
                      const WaveletFilter* filter = nullptr);

// A square, zero-padded, multi-level wavelet transform of one float plane. The work array
// is N x N, N the larger padded (power-of-two) side. Each context keeps its own filter,
// so contexts on different threads never share mutable state.
class WaveletTransform2D
{
public:
    // stepKind 0: Daubechies-4 step; 1: filter step; other values: no transform.
    // Requested levels outside 1..L give 1; a gain below 1 gives 4. When the storage cannot
    // be had, state is 0 and every operation that needs the work array does nothing.
    WaveletTransform2D(const float* source, float* destination, int width, int height, int requestedLevels,
                       int stepKind, int filterOrder, float gain);
    // The same without the filter order, which has no effect: only the order-4 filter
    // exists, and the Daubechies-4 step does not read it.
    WaveletTransform2D(const float* source, float* destination, int width, int height, int requestedLevels,
                       int stepKind, float gain);
    // An integer in the gain's place is an order meant for the full form; refuse it rather
    // than read it as a gain of 4.
    template <typename Gain> WaveletTransform2D(const float*, float*, int, int, int, int, Gain) = delete;
    WaveletTransform2D(const WaveletTransform2D&) = delete;
    WaveletTransform2D& operator=(const WaveletTransform2D&) = delete;

    int paddedSizes(int& paddedWidth, int& paddedHeight) const;
    void copyOut(float* destinationArray) const;
    void copyIn(const float* sourceArray);
    // Clears the work array and copies the source into its top-left corner.
    void load();
    // Copies the top-left width x height corner of the work array to the destination.
    void unload();
    // load, then the transform over `levels` levels; the direction becomes the state.
    void forward(int direction);
    // Soft threshold of the finest band by shrink / 1000, attenuation of the next coarser
    // band by (200 - shrink) / 200 when below 1, and a lift of the low band by
    // 1 + lift / 100 about 0.12.
    void shapeBands(float shrink, float lift);
    // The inverse transform, then unload; the state becomes -1.
    void inverse();

    const float* source = nullptr;
    float* destination = nullptr;
    float* work = nullptr; // N x N coefficients, rows N apart; null without storage
    int width = 0;
    int height = 0;
    int levelsW = 0;
    int levelsH = 0;
    int paddedW = 0;
    int paddedH = 0;
    int N = 0;
    int L = 0;
    int stepKind = 0;
    int filterOrder = 4;
    int levels = 1;
    float gain = 1.0f;
    float* weights = nullptr; // 2 * levels + 1 level weights
    int* sizesN = nullptr; // band edges 0, N / 2^levels, ..., N
    int* sizesW = nullptr;
    int* sizesH = nullptr;
    std::vector<float> floatStorage;
    std::vector<int> intStorage;
    int state = 0;
    WaveletFilter filter;

private:
    WaveletStep step() const;
};
