#include "GenFilter/filters/EdgeAwareFilter.h"

#include <cmath>
#include <memory>
#include <new>

#include <QString>

#include "FrameworkLib/core/ApplicationLog.h"
#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImage.h"

namespace {

float* rowOf(const KSImageBuffer& image, int x, int y)
{
    return reinterpret_cast<float*>(image.PixelAddress(x, y));
}

int channelsOf(const KSImageBuffer& image, int first, int last)
{
    const int available = image.organization.colorModel == ColorModelRGB ? 3 : 1;
    const int end = last < available ? last : available;
    const int lo = first > 0 ? first : 0;
    return end > lo ? end - lo : 0;
}

void limitParams(EdgeAwareFilterParams& p)
{
    p.rangeSigma = p.rangeSigma < 0.01f || p.rangeSigma != p.rangeSigma ? 0.01f : std::fmin(1.0f, p.rangeSigma);
    p.spatialSigma
        = p.spatialSigma < 0.1f || p.spatialSigma != p.spatialSigma ? 0.1f : std::fmin(200.0f, p.spatialSigma);
    p.iterations = p.iterations < 1 ? 1 : (p.iterations > 10 ? 10 : p.iterations);
}

// The feedback weight of derivative d: the falloff table at floor(d x f), 0 past its end.
struct Falloff
{
    const float* table;
    int size;
    float f;
    float operator()(float d) const
    {
        const int i = tonekernels::toIntClamped(d * f, 0, size);
        return i < size ? table[i] : 0.0f;
    }
};

} // namespace

void EdgeAwareFilterParams::computeFalloffTable()
{
    const int n = tableSize > 0 ? (tableSize < 1000000 ? tableSize : 1000000) : 1;
    falloffTable.assign(size_t(n), 0.0f);
    for (int k = 0; k < n; ++k)
        falloffTable[size_t(k)] = std::exp(-float(k) * tableRange / float(n));
}

void domainTransformDerivatives(const EdgeAwareFilterParams& params, const KSImageBuffer& image,
                                KSImageBuffer& horizontal, KSImageBuffer& vertical, int firstChannel, int lastChannel)
{
    const IntRect& r = image.bounds;
    if (r.IsEmpty() || image.sampleBytes != 4 || horizontal.sampleBytes != 4 || vertical.sampleBytes != 4
        || !r.EnclosedBy(horizontal.bounds) || !r.EnclosedBy(vertical.bounds))
        return;
    const int n = channelsOf(image, firstChannel, lastChannel);
    const int c0 = firstChannel > 0 ? firstChannel : 0;
    const float k = params.spatialSigma / params.rangeSigma;
    const int ps = image.pixelStride;
    for (int y = r.top; y < r.bottom; ++y) {
        const float* row = rowOf(image, r.left, y);
        const int yn = y + 1 < r.bottom ? y + 1 : (y - 1 >= r.top ? y - 1 : y);
        const float* next = rowOf(image, r.left, yn);
        float* h = rowOf(horizontal, r.left, y);
        float* v = rowOf(vertical, r.left, y);
        const int w = r.Width();
        for (int x = 0; x < w; ++x) {
            float sh = 0.0f, sv = 0.0f;
            for (int c = c0; c < c0 + n; ++c) {
                if (x + 1 < w)
                    sh += std::fabs(row[ptrdiff_t(x + 1) * ps + c] - row[ptrdiff_t(x) * ps + c]);
                sv += std::fabs(next[ptrdiff_t(x) * ps + c] - row[ptrdiff_t(x) * ps + c]);
            }
            h[ptrdiff_t(x) * horizontal.pixelStride] = n > 0 ? 1.0f + k * sh / float(n) : 1.0f;
            v[ptrdiff_t(x) * vertical.pixelStride] = n > 0 ? 1.0f + k * sv / float(n) : 1.0f;
        }
        if (w >= 2)
            h[ptrdiff_t(w - 1) * horizontal.pixelStride] = h[ptrdiff_t(w - 2) * horizontal.pixelStride];
    }
}

void domainTransformRecursiveFilter(const EdgeAwareFilterParams& params, const KSImageBuffer& horizontal,
                                    const KSImageBuffer& vertical, KSImageBuffer& image, int firstChannel,
                                    int lastChannel)
{
    const IntRect& r = image.bounds;
    if (r.IsEmpty() || image.sampleBytes != 4 || !r.EnclosedBy(horizontal.bounds) || !r.EnclosedBy(vertical.bounds)
        || params.falloffTable.empty())
        return;
    const int n = channelsOf(image, firstChannel, lastChannel);
    const int c0 = firstChannel > 0 ? firstChannel : 0;
    const int size
        = params.tableSize < int(params.falloffTable.size()) ? params.tableSize : int(params.falloffTable.size());
    if (n == 0 || size < 1)
        return;
    const int N = params.iterations;
    const int w = r.Width(), hgt = r.Height();
    const int ps = image.pixelStride, hs = horizontal.pixelStride, vs = vertical.pixelStride;
    for (int i = 0; i < N; ++i) {
        const double sigmaH = double(params.spatialSigma * 1.7320508f) * std::ldexp(1.0, N - i - 1)
            / double(std::sqrt(float(4 * N - 1)));
        const Falloff wgt{params.falloffTable.data(), size,
                          float(size) * (1.4142135f / float(sigmaH)) / params.tableRange};
        for (int c = c0; c < c0 + n; ++c) {
            if (w >= 2) {
                for (int y = r.top; y < r.bottom; ++y) {
                    float* j = rowOf(image, r.left, y) + c;
                    const float* h = rowOf(horizontal, r.left, y);
                    for (int x = 1; x < w; ++x) {
                        float& cur = j[ptrdiff_t(x) * ps];
                        cur = cur + wgt(h[ptrdiff_t(x) * hs]) * (j[ptrdiff_t(x - 1) * ps] - cur);
                    }
                    for (int x = w - 2; x >= 0; --x) {
                        float& cur = j[ptrdiff_t(x) * ps];
                        cur = cur + wgt(h[ptrdiff_t(x + 1) * hs]) * (j[ptrdiff_t(x + 1) * ps] - cur);
                    }
                }
            }
            if (hgt >= 2) {
                for (int y = r.top + 1; y < r.bottom; ++y) {
                    float* j = rowOf(image, r.left, y) + c;
                    const float* above = rowOf(image, r.left, y - 1) + c;
                    const float* v = rowOf(vertical, r.left, y);
                    for (int x = 0; x < w; ++x) {
                        float& cur = j[ptrdiff_t(x) * ps];
                        cur = cur + wgt(v[ptrdiff_t(x) * vs]) * (above[ptrdiff_t(x) * ps] - cur);
                    }
                }
                for (int y = r.bottom - 2; y >= r.top; --y) {
                    float* j = rowOf(image, r.left, y) + c;
                    const float* belowRow = rowOf(image, r.left, y + 1) + c;
                    const float* v = rowOf(vertical, r.left, y + 1);
                    for (int x = 0; x < w; ++x) {
                        float& cur = j[ptrdiff_t(x) * ps];
                        cur = cur + wgt(v[ptrdiff_t(x) * vs]) * (belowRow[ptrdiff_t(x) * ps] - cur);
                    }
                }
            }
        }
    }
}

bool prepareEdgeAwareFilter(EdgeAwareFilterParams& params, const KSImageBuffer& source, KSImageBuffer& luminance,
                            KSImageBuffer& base)
{
    limitParams(params);
    if (params.falloffTable.size() < size_t(params.tableSize > 0 ? params.tableSize : 1))
        params.computeFalloffTable();
    const IntRect& r = source.bounds;
    if (r.IsEmpty() || source.sampleBytes != 4 || source.organization.channelCount < 3
        || !r.EnclosedBy(luminance.bounds))
        return true;
    for (int y = r.top; y < r.bottom; ++y) {
        const float* s = rowOf(source, r.left, y);
        float* l = rowOf(luminance, r.left, y);
        for (int x = 0; x < r.Width(); ++x, s += source.pixelStride)
            l[ptrdiff_t(x) * luminance.pixelStride] = (s[2] * 0.114f + s[1] * 0.587f) + s[0] * 0.299f;
    }
    try {
        SingleChannelImage<float> h(r), v(r);
        domainTransformDerivatives(params, luminance, h, v, 0, 3);
        base.CopyFrom(r.Intersection(base.bounds), luminance);
        domainTransformRecursiveFilter(params, h, v, base, 0, 3);
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("Local contrast: no memory for the derivative images of a %1 x %2 tile")
                       .arg(r.Width())
                       .arg(r.Height()));
        return false;
    }
    return true;
}

bool applyEdgeAwareDetail(EdgeAwareFilterParams& params, const KSImageBuffer& source, KSImageBuffer& destination,
                          int mode, int /*argument*/, float strength, double /*low*/, double /*high*/)
{
    const IntRect& r = destination.bounds;
    if (r.IsEmpty())
        return false;
    if (source.sampleBytes != 4 || destination.sampleBytes != 4 || source.organization.channelCount < 3
        || destination.organization.channelCount < 3 || !r.EnclosedBy(source.bounds))
        return true;
    try {
        SingleChannelImage<float> l(r), s(r);
        const std::unique_ptr<KSImageBuffer> view = std::make_unique<KSImageBuffer>(source, r);
        if (!prepareEdgeAwareFilter(params, *view, l, s))
            return false;
        const float k = strength / 100.0f;
        for (int y = r.top; y < r.bottom; ++y) {
            const float* lr = l.SamplePtr(r.left, y);
            const float* sr = s.SamplePtr(r.left, y);
            const float* src = rowOf(source, r.left, y);
            float* dst = rowOf(destination, r.left, y);
            for (int x = 0; x < r.Width(); ++x, src += source.pixelStride, dst += destination.pixelStride) {
                const float L = lr[x], S = sr[x];
                float d = 0.0f;
                if (mode == 0) {
                    d = (L - S) * k;
                } else if (mode == 1 && L < 0.5f) {
                    const float m = L <= 0.3f ? 1.0f : 2.5f - 5.0f * L;
                    d = ((L - S + 1.0f) * (5.0f * k * 0.975f) - 5.0f * k * 0.95f) * m;
                } else if (mode == 2 && L > 0.5f) {
                    const float m = L >= 0.7f ? 1.0f : 5.0f * L - 2.5f;
                    d = ((L - S + 1.0f) * (5.0f * k * 0.975f) - 5.0f * k * 0.95f) * m;
                }
                dst[0] = src[0] + d;
                dst[1] = src[1] + d;
                dst[2] = src[2] + d;
            }
        }
    } catch (const std::bad_alloc&) {
        logMessage(QStringLiteral("Local contrast: no memory for the luminance of a %1 x %2 tile")
                       .arg(r.Width())
                       .arg(r.Height()));
        return false;
    }
    return true;
}
