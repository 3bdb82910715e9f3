#pragma once

#include <memory>

#include "kslib/KSRect.h"

template <typename T> class SingleChannelImage;
class AbortTester;
class ProgressUpdateSink;

// Taps of a normalised one-dimensional Gaussian, from -radius to +radius.
struct GaussianKernel1D
{
    float sigma = 0;
    int factor = 0;
    int tapCount = 0;
    std::unique_ptr<float[]> taps;

    void reset();
    // A single tap 1.0 for sigma^2 < 1e-4, else radius ceil(3 sigma).
    void build(float s, int f);
};

// Weights that expand a reduced row back to full resolution: row i is the phase i / factor,
// columns the taps 1 - e .. e.
struct ExpansionTable
{
    float sigma = 0;
    int factor = 0;
    std::shared_ptr<SingleChannelImage<float>> table;

    void reset();
    void build(float s, int f);
};

// ceil(3 sigma), or ceil(3.5 sigma) + 1 for the expansion; 0 for sigma below 0.01.
int GaussianKernelRadius(double sigma, bool expansion);

// Set-up of a large Gaussian blur computed on a power-of-two reduction: a blur at full
// resolution, a reduction by the factor, a blur there and an expansion back.
class MultiScaleGaussianBlur
{
public:
    void configure(const IntRect& rect, int mode, float sigmaX, float sigmaY);

    // Pixels the whole blur reads beyond each side of its output along one axis.
    static int requiredMargin(float sigma);
    // sigma^2 = sc^2 + b^2 sf^2 + b^2 su^2 with b the largest power of two not above
    // a = floor(sigma * pi / 4.2919...), 1 when a < 2.
    static void decompose(float sigma, int& factor, float& sigmaFull, float& sigmaReduced, float& sigmaExpand);

    // Blurs image in place over workRect (inside the image's bounds), reporting on
    // [progressFrom, progressTo] of sink. The passes live with the render framework
    // (FrameworkLib/render/MultiScaleGaussianBlurApply.cpp), for unsigned char, unsigned short and float.
    template <typename T>
    void apply(SingleChannelImage<T>& image, AbortTester& abort, ProgressUpdateSink& sink, double progressFrom,
               double progressTo);
    // Releases the kernels and tables.
    void reset();

    GaussianKernel1D fullKernelX, fullKernelY;
    GaussianKernel1D reducedKernelX, reducedKernelY;
    ExpansionTable expansionX, expansionY;
    int mode = 0;
    IntRect workRect;

private:
    static void setUpAxis(float sigma, GaussianKernel1D& full, GaussianKernel1D& reduced, ExpansionTable& table);
};
