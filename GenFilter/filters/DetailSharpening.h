#pragma once

#include <vector>

#include "kslib/KSRect.h"

class AbortTester;
class KSImageBuffer;
class ProgressUpdateSink;
template <typename T> class SingleChannelImage;

// The unsharp mask of the detail stage's sharpening: a Gaussian kernel, a separable
// smoothing of the luma plane and the shaped change added to every pixel. One kernel per
// call; calls on different tiles may run at the same time.
struct SharpenKernel
{
    SharpenKernel(float amount, int radius, float sigma, float threshold, float exponent);
    // Clamps radius to 1..10 and sigma to 0.1..5 and fills the normalised taps.
    void build();

    float amount;
    int radius;
    float sigma;
    float threshold;
    float exponent;
    std::vector<float> taps;
};

// Smooths the w x h source plane into the destination (already w x h): vertical pass then
// horizontal, a missing neighbour replaced by the one at the same distance on the other
// side. A plane shorter or narrower than 2r + 1 is smoothed with the largest radius that
// fits, and one of fewer than three samples is copied unchanged.
void convolveSymmetric(const SharpenKernel& kernel, const float* source, float* destination, int w, int h);

// Sharpens a float tile of three interleaved channels in place: Y, U, V in, R, G, B out.
// std::bad_alloc when the planes cannot be had (the render maps it to -108).
void sharpenLuminance(const SharpenKernel& kernel, KSImageBuffer& image);

// Pixels the sharpening reads beyond a tile for a blur of this sigma.
int sharpenMargin(float radius);

// The grey preview of the sharpening controls ('PVsa' amount, 'PVsr' radius, 'PVsm'
// masking) from the source's luma into every channel of the destination's rectangle.
void renderSharpenPreview(const KSImageBuffer& source, KSImageBuffer& destination, int mode,
                          ProgressUpdateSink& progress, AbortTester& abort, float amount, float radius, float masking);

// The edge weight of one pixel of the luma, neighbours clamped into the rectangle.
float sharpenEdgeWeight(const SingleChannelImage<float>& luma, const IntRect& rect, int x, int y, float threshold,
                        float offset);
