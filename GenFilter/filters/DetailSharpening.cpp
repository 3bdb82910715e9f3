#include "GenFilter/filters/DetailSharpening.h"

#include <algorithm>
#include <cmath>

#include "FrameworkLib/settings/ParameterKey.h"
#include "kslib/KSImage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/MultiScaleGaussianBlur.h"

SharpenKernel::SharpenKernel(float amountIn, int radiusIn, float sigmaIn, float thresholdIn, float exponentIn)
    : amount(amountIn), radius(radiusIn), sigma(sigmaIn), threshold(thresholdIn), exponent(exponentIn)
{
    build();
}

void SharpenKernel::build()
{
    radius = std::min(std::max(radius, 1), 10);
    const size_t n = size_t(2 * radius + 1);
    if (taps.size() < n)
        taps.resize(n);
    sigma = sigma < 0.1f ? 0.1f : std::min(sigma, 5.0f);
    float sum = 0.0f;
    for (int e = -radius; e <= radius; ++e) {
        const float fe = float(e);
        const float t = std::exp((fe * fe) * (-0.5f) / sigma / sigma);
        taps[size_t(e + radius)] = t;
        sum += t;
    }
    if (sum > 0.0f) {
        for (size_t i = 0; i < n; ++i)
            taps[i] /= sum;
    }
}

namespace {

// One line of n samples at the given stride, into out (contiguous).
void smoothLine(const float* taps, int r, const float* in, ptrdiff_t stride, int n, float* out)
{
    for (int x = 0; x < n; ++x) {
        float acc = taps[r] * in[x * stride];
        for (int d = 1; d <= r; ++d) {
            float pair;
            if (x - d < 0)
                pair = 2.0f * in[(x + d) * stride];
            else if (x + d >= n)
                pair = 2.0f * in[(x - d) * stride];
            else
                pair = in[(x - d) * stride] + in[(x + d) * stride];
            acc = taps[r + d] * pair + acc;
        }
        out[x] = acc;
    }
}

// F(I, e): meets e + I at I = e / 2 and falls to 0 at I = 0.
float lift(float i, float e)
{
    const float h = e * 0.5f;
    if (i >= h)
        return e + i;
    return ((e + e) / h + 1.0f - (e / h / h) * i) * i;
}

float shaped(float e, float exponent)
{
    if (exponent != 1.0f && exponent > 0.0f)
        return (1.0f - std::pow(std::fabs(1.0f - e / 0.2f), 1.0f / exponent)) * 0.2f;
    return e;
}

} // namespace

void convolveSymmetric(const SharpenKernel& kernel, const float* source, float* destination, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const int fit = (std::min(w, h) - 1) / 2;
    if (fit < 1) {
        // Too small for any neighbourhood: no detail to pick out.
        std::copy(source, source + size_t(w) * size_t(h), destination);
        return;
    }
    const SharpenKernel* k = &kernel;
    SharpenKernel smaller(kernel.amount, fit, kernel.sigma, kernel.threshold, kernel.exponent);
    if (kernel.radius > fit)
        k = &smaller; // a tile smaller than the kernel gets the largest radius that fits
    const int r = k->radius;
    const float* taps = k->taps.data();
    std::vector<float> scratch(size_t(std::max(w, h)));
    for (int x = 0; x < w; ++x) {
        smoothLine(taps, r, source + x, w, h, scratch.data());
        for (int y = 0; y < h; ++y)
            destination[size_t(y) * size_t(w) + size_t(x)] = scratch[size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        float* row = destination + size_t(y) * size_t(w);
        smoothLine(taps, r, row, 1, w, scratch.data());
        std::copy(scratch.begin(), scratch.begin() + w, row);
    }
}

void sharpenLuminance(const SharpenKernel& kernel, KSImageBuffer& image)
{
    const int w = image.bounds.Width();
    const int h = image.bounds.Height();
    if (w <= 0 || h <= 0)
        return;
    const size_t count = size_t(w) * size_t(h);
    std::vector<float> luma(count); // std::bad_alloc goes to the caller
    std::vector<float> smooth(count, 0.0f);
    auto* pixels = reinterpret_cast<float*>(image.PixelAddress(image.bounds.left, image.bounds.top));
    for (size_t i = 0; i < count; ++i)
        luma[i] = pixels[3 * i];
    convolveSymmetric(kernel, luma.data(), smooth.data(), w, h);

    const float s = kernel.amount / 100.0f;
    const float t = kernel.threshold;
    const float n = kernel.exponent;
    for (size_t i = 0; i < count; ++i) {
        float* p = pixels + 3 * i;
        const float y = p[0], u = p[1], v = p[2];
        const float r0 = (u * (-3.945707e-5f) + y) + v * 1.139828f;
        const float g0 = (u * (-0.39461017f) + y) + v * (-0.5805003f);
        const float b0 = (u * 2.0319996f + y) + v * (-0.00048137625f);
        const float li = luma[i];
        float delta = 0.0f;
        float d = 0.0f;
        bool changes = true;
        if (t == 0.0f) {
            d = (li - smooth[i]) * s;
        } else {
            const float x = li - smooth[i];
            if (x > t)
                d = (x - t) * s;
            else if (x < -t)
                d = (x + t) * s;
            else
                changes = false;
        }
        if (changes && li > 0.0f) {
            if (d < 0.0f) {
                const float e = shaped(std::min(0.2f, -d), n);
                delta = (t == 0.0f ? -0.5f : -1.0f) * (lift(li, e) - li);
            } else if (d > 0.0f) {
                const float e = shaped(std::min(0.2f, d), n);
                delta = lift(li, e) - li;
            }
        }
        p[0] = std::max(0.0f, r0 + delta);
        p[1] = std::max(0.0f, g0 + delta);
        p[2] = std::max(0.0f, b0 + delta);
    }
}

int sharpenMargin(float radius)
{
    return MultiScaleGaussianBlur::requiredMargin(radius);
}

float sharpenEdgeWeight(const SingleChannelImage<float>& luma, const IntRect& rect, int x, int y, float threshold,
                        float offset)
{
    const auto at = [&](int px, int py) {
        px = std::clamp(px, rect.left, rect.right - 1);
        py = std::clamp(py, rect.top, rect.bottom - 1);
        return *luma.SamplePtr(px, py);
    };
    const float gx = 0.625f * (at(x + 1, y) - at(x - 1, y))
        + 0.1875f * (at(x + 1, y - 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - at(x - 1, y + 1));
    const float gy = 0.625f * (at(x, y + 1) - at(x, y - 1))
        + 0.1875f * (at(x - 1, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - at(x + 1, y - 1));
    const float g = std::sqrt(gx * gx + gy * gy);
    float w = 1.0f;
    if (!(g > threshold)) {
        const float u = g / threshold;
        w = (3.0f - 2.0f * u) * u * u;
    }
    return std::clamp(w + offset, 0.0f, 1.0f);
}

void renderSharpenPreview(const KSImageBuffer& source, KSImageBuffer& destination, int mode,
                          ProgressUpdateSink& progress, AbortTester& abort, float amount, float radius, float masking)
{
    const int margin = MultiScaleGaussianBlur::requiredMargin(radius);
    IntRect work = destination.bounds.Expanded(margin + 1);
    work = work.Intersection(source.bounds);
    if (work.IsEmpty())
        return;
    SingleChannelImage<float> luma(work);
    const ptrdiff_t sourceStride = source.pixelBytes / ptrdiff_t(sizeof(float));
    for (int y = work.top; y < work.bottom; ++y) {
        const auto* in = reinterpret_cast<const float*>(source.PixelAddress(work.left, y));
        float* out = luma.SamplePtr(work.left, y);
        for (int x = 0; x < work.Width(); ++x)
            out[x] = in[x * sourceStride];
    }
    abort.CheckAbort();
    SingleChannelImage<float> blurred(work);
    blurred.CopyFrom(work, luma);
    DummyProgressUpdateSink quiet;
    MultiScaleGaussianBlur blur;
    blur.configure(work, 1, radius, radius);
    blur.apply(blurred, abort, quiet, 0.0, 1.0);
    progress.SetProgress(0.5);

    if (mode == paramKey("PVsm")) {
        float threshold = 0.01f;
        float offset = 0.0f;
        if (masking <= 0.1f) {
            const float w = 0.05250008f / ((masking / -0.1f + 1.0f) - 1.0500001f) + 1.0500001f;
            offset = w < 0.0f ? 1.0f : 1.0f - std::min(1.0f, w);
        } else {
            threshold = (masking - 0.1f) * 0.49f + 0.01f;
        }
        SingleChannelImage<float> mask(work);
        for (int y = work.top; y < work.bottom; ++y)
            for (int x = work.left; x < work.right; ++x)
                *mask.SamplePtr(x, y) = sharpenEdgeWeight(luma, work, x, y, threshold, offset);
        if (radius >= 0.01f) {
            DummyAbortTester never;
            MultiScaleGaussianBlur maskBlur;
            maskBlur.configure(work, 1, radius, radius);
            maskBlur.apply(mask, never, quiet, 0.0, 1.0);
        }
        for (int y = work.top; y < work.bottom; ++y)
            for (int x = work.left; x < work.right; ++x)
                *luma.SamplePtr(x, y) = std::clamp(*mask.SamplePtr(x, y), 0.0f, 1.0f);
    } else {
        const bool amountMode = mode == paramKey("PVsa");
        for (int y = work.top; y < work.bottom; ++y) {
            float* l = luma.SamplePtr(work.left, y);
            const float* b = blurred.SamplePtr(work.left, y);
            for (int x = 0; x < work.Width(); ++x) {
                const float v = amountMode ? (l[x] - b[x]) * amount + l[x] : (l[x] - b[x]) * 1.5f + 0.5f;
                l[x] = std::clamp(v, 0.0f, 1.0f);
            }
        }
    }
    abort.CheckAbort();
    progress.SetProgress(0.9);
    const ptrdiff_t destStride = destination.pixelBytes / ptrdiff_t(sizeof(float));
    IntRect area = destination.bounds.Intersection(work);
    for (int y = area.top; y < area.bottom; ++y) {
        auto* out = reinterpret_cast<float*>(destination.PixelAddress(area.left, y));
        const float* l = luma.SamplePtr(area.left, y);
        for (int x = 0; x < area.Width(); ++x) {
            out[x * destStride] = l[x];
            out[x * destStride + 1] = l[x];
            out[x * destStride + 2] = l[x];
        }
    }
}
