#pragma once

#include <memory>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSRect.h"
#include "kslib/KSTypeDefinitions.h"

// One-dimensional Gaussian: 2r + 1 taps summing to 1, or the single tap 1.
struct GaussianKernel1D
{
    float sigma = 0.0f;
    int factor = 0;
    int length = 0;
    std::vector<float> taps;
};

// Gaussian interpolation from a grid coarser by factor: row p of phases weights
// the reduced samples t = 1 - R .. R around floor(x / factor) for x with phase p.
struct PolyphaseGaussianKernel
{
    float sigma = 0.0f;
    int factor = 0;
    std::shared_ptr<SingleChannelImage<float>> phases;
};

// Separable Gaussian blur of a single-channel image at bounded cost per pixel:
// decimation by a power of two, a blur on the reduced grid, and polyphase
// interpolation back. One object per caller; everything runs on the calling thread.
class MultiScaleGaussianBlur
{
public:
    // Chooses factors and kernels per axis for the sigmas (pixels).
    void configure(const IntRect& workRect, int borderMode, float sigmaX, float sigmaY);
    // How far a blur of sigma reads beyond the pixel it produces.
    static int requiredMargin(float sigma);
    // Blurs image in place over workRect (which must lie inside its bounds).
    template <typename T>
    void apply(SingleChannelImage<T>& image, AbortTester& abort, ProgressUpdateSink& sink, double progressFrom,
               double progressTo);
    void reset();

    GaussianKernel1D decimationX, decimationY;
    GaussianKernel1D reducedX, reducedY;
    PolyphaseGaussianKernel interpolationX, interpolationY;
    int borderMode = 0;
    IntRect workRect;

private:
    typedef SingleChannelImage<float> FloatImage;
    typedef std::shared_ptr<FloatImage> FloatImagePtr;

    template <typename T>
    FloatImagePtr downsample(SingleChannelImage<T>& image, ProgressUpdateSink& sink);
    void blurReduced(FloatImage& reduced, ProgressUpdateSink& sink, AbortTester& abort);
    template <typename T>
    void upsample(const FloatImage& reduced, SingleChannelImage<T>& image, ProgressUpdateSink& sink, AbortTester& abort);
    FloatImagePtr decimateHorizontally(const FloatImage& input, const IntRect& clip, ProgressUpdateSink& sink);
    FloatImagePtr decimateVertically(const FloatImage& input, int top, int bottom, ProgressUpdateSink& sink);
    void interpolateVertically(const FloatImage& source, FloatImage& destination, const IntRect& rect,
                               ProgressUpdateSink& sink);
    template <typename T>
    void interpolateHorizontally(const FloatImage& source, SingleChannelImage<T>& destination, const IntRect& rect,
                                 ProgressUpdateSink& sink);

    AbortTester* abort_ = nullptr;
    float area_ = 0.0f;
};
