#include "kslib/MultiScaleGaussianBlur.h"

#include <algorithm>
#include <cmath>

#include "kslib/KSImage.h"

int GaussianKernelRadius(double sigma, bool expansion)
{
    if (!(sigma >= 0.01))
        return 0;
    return expansion ? int(std::ceil(3.5 * sigma)) + 1 : int(std::ceil(3 * sigma));
}

void GaussianKernel1D::reset()
{
    sigma = 0;
    factor = 0;
    tapCount = 0;
    taps.reset();
}

void GaussianKernel1D::build(float s, int f)
{
    reset();
    sigma = s;
    factor = f;
    if (!(s * s >= 1e-4f)) {
        tapCount = 1;
        taps.reset(new float[1]{1.0f});
        return;
    }
    const int c = s < 0.01f ? 0 : int(std::ceil(3.0f * s));
    tapCount = 2 * c + 1;
    taps.reset(new float[size_t(tapCount)]);
    float sum = 0;
    for (int k = -c; k <= c; ++k) {
        const float v = std::exp(-float(k * k) / (2.0f * s * s));
        taps[size_t(k + c)] = v;
        sum += v;
    }
    const float inv = 1.0f / sum;
    for (int i = 0; i < tapCount; ++i)
        taps[size_t(i)] *= inv;
}

void ExpansionTable::reset()
{
    sigma = 0;
    factor = 0;
    table.reset();
}

void ExpansionTable::build(float s, int f)
{
    reset();
    sigma = s;
    factor = f;
    if (f < 2) {
        table = std::make_shared<SingleChannelImage<float>>(IntRect(0, 0, 1, std::max(f, 1)));
        table->Fill(1.0f, table->bounds);
        return;
    }
    // At least one tap each side so that every row has weights to normalise.
    const int e = std::max(1, GaussianKernelRadius(s, true));
    table = std::make_shared<SingleChannelImage<float>>(IntRect(0, 0, 2 * e, f));
    for (int i = 0; i < f; ++i) {
        const float phase = float(i) / float(f);
        float* row = table->SamplePtr(0, i);
        float sum = 0;
        for (int sOff = 1 - e; sOff <= e; ++sOff) {
            const float d = float(sOff) - phase;
            const float v = std::exp(-(d * d) / (2.0f * s * s));
            row[sOff - (1 - e)] = v;
            sum += v;
        }
        const float inv = 1.0f / sum;
        for (int c = 0; c < 2 * e; ++c)
            row[c] *= inv;
    }
}

void MultiScaleGaussianBlur::decompose(float sigma, int& factor, float& sigmaFull, float& sigmaReduced,
                                       float& sigmaExpand)
{
    const double a = std::floor(double(sigma) * 3.141592654 / 4.291932106018066);
    // Largest power of two not above a; capped so that absurd deviations cannot overflow.
    long long n = 2;
    while (a >= double(n) && n < (1LL << 30))
        n *= 2;
    factor = int(n / 2);
    if (factor == 1) {
        sigmaFull = 0;
        sigmaReduced = sigma;
        sigmaExpand = 0;
        return;
    }
    const float b = float(factor);
    sigmaFull = 3.0348542f * b / 3.1415927f;
    sigmaReduced = std::sqrt(std::max(0.0f, (sigma * sigma - 2 * sigmaFull * sigmaFull) / (2 * b * b)));
    sigmaExpand = std::sqrt(sigmaReduced * sigmaReduced + sigmaFull * sigmaFull / (b * b));
}

int MultiScaleGaussianBlur::requiredMargin(float sigma)
{
    int b = 1;
    float sc = 0, sf = 0, su = 0;
    decompose(sigma, b, sc, sf, su);
    return GaussianKernelRadius(sc, false) + b * (GaussianKernelRadius(sf, false) + GaussianKernelRadius(su, true));
}

void MultiScaleGaussianBlur::setUpAxis(float sigma, GaussianKernel1D& full, GaussianKernel1D& reduced,
                                       ExpansionTable& table)
{
    full.reset();
    reduced.reset();
    table.reset();
    int b = 1;
    float sc = 0, sf = 0, su = 0;
    decompose(sigma, b, sc, sf, su);
    full.build(sc, b);
    reduced.build(sf, 1);
    table.build(su, b);
}

void MultiScaleGaussianBlur::configure(const IntRect& rect, int m, float sigmaX, float sigmaY)
{
    mode = m;
    workRect = rect;
    setUpAxis(sigmaX, fullKernelX, reducedKernelX, expansionX);
    setUpAxis(sigmaY, fullKernelY, reducedKernelY, expansionY);
}
