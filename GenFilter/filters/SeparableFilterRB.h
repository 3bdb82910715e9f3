#pragma once

#include "GenFilter/filters/SpatialFilterRB.h"

// Filters with a horizontal and a vertical kernel. Every ring row gets its horizontal pass
// once, in place, when it enters the window (the output row serves as scratch); an output row
// is then one vertical pass over the ring. A filter fed by another filter receives raw rows
// and calls filterPrimedRows once, just before its first filterRow; one that reads its own
// image primes through prime and must not.
class SeparableFilterRB : public SpatialFilterRB
{
public:
    // rows = vn and columns = hn (each at least 1, raised to odd); with normalise each kernel
    // is divided by its own sum. False, changing nothing, when either kernel is refused.
    bool setKernels(const float* vertical, int vn, const float* horizontal, int hn, bool normalise);
    // The horizontal pass of one ring slot, in place.
    bool filterRowHorizontally(int slot);
    // The horizontal pass of slots 0 .. current − 1.
    bool filterPrimedRows();
    bool prime(int channel) override;
    bool filterRow() override;

private:
    void horizontalPass(float* row);
};

// The separable Gaussian: sigma clamped to [minSigma, maxSigma], trunc(sizeFactor × sigma)
// taps raised to odd and capped at maxSize (kept odd), weights normalised to sum 1.
class GaussianFilterRB : public SeparableFilterRB
{
public:
    GaussianFilterRB(int maxSize, float sigmaX, float sigmaY);
    bool setSigma(int maxSize, float sigmaX, float sigmaY);
    // value[i] = exp(−(i − n/2)² / (2 sigma²)), unnormalised.
    static void makeKernel(float* values, int n, float sigma);
    // The kernel size setSigma chooses for one sigma.
    int kernelSize(int maxSize, float sigma) const;

    float minSigma() const { return minSigma_; }
    float maxSigma() const { return maxSigma_; }

private:
    float minSigma_ = 0.5f;
    float maxSigma_ = 9.0f;
    float sizeFactor_ = 6.0f;
};
