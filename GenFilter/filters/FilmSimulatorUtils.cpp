#include "GenFilter/filters/FilmSimulatorUtils.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "GenFilter/filters/ToneKernelHelpers.h"
#include "kslib/KSImageBuffer.h"
#include "platform/ipp/IppPrimitives.h"

using tonekernels::clamp01;
using tonekernels::toIntClamped;

namespace {

constexpr int kStackScratchSamples = 20000;

bool packed(const KSImageBuffer& image)
{
    return !image.organization.IsPlanar() && image.pixelStride == image.organization.channelCount;
}

// The destination's full scale, limited to what its samples can hold.
int fullScale(const KSImageBuffer& image)
{
    const int top = image.sampleBytes == 1 ? 255 : 65535;
    const int m = image.FullScale();
    return m < top ? m : top;
}

template <typename T>
void convertRows(const KSImageBuffer& source, KSImageBuffer& destination, const IntRect& r, int n, bool applyPower,
                 float e)
{
    const int top = fullScale(destination);
    const float scale = float(top);
    const int sp = source.pixelStride, dp = destination.pixelStride;
    for (int y = r.top; y < r.bottom; ++y) {
        const float* s = reinterpret_cast<const float*>(source.PixelAddress(r.left, y));
        T* d = reinterpret_cast<T*>(destination.PixelAddress(r.left, y));
        for (int x = r.left; x < r.right; ++x, s += sp, d += dp) {
            for (int c = 0; c < n; ++c) {
                const float v = clamp01(s[c]); // NaN becomes 0 here
                const float w = applyPower ? powf(v, e) : v;
                d[c] = T(toIntClamped(std::floor(w * scale + 0.5f), 0, top));
            }
        }
    }
}

float gammaRatio(const KSImageBuffer& source, const KSImageBuffer& destination, bool& differ)
{
    const float gs = imageGamma(source.organization), gd = imageGamma(destination.organization);
    differ = std::fabs(gs - gd) >= 1e-6f;
    return gs / gd;
}

} // namespace

float imageGamma(const PixelOrganization& organization)
{
    switch (organization.colorSpace) {
    case kColorSpaceProPhoto: return 1.8f;
    case kColorSpaceLinearCamera:
    case kColorSpaceLinearProPhoto: return 1.0f;
    default: return 2.2f;
    }
}

void toFrameBuffer(const KSImageBuffer& source, KSImageBuffer& destination, bool tryVectorized)
{
    if (tryVectorized && toFrameBufferVectorized(source, destination))
        return;
    if (source.sampleBytes != 4 || source.organization.IsPlanar() || destination.organization.IsPlanar())
        return;
    bool applyPower = false;
    const float e = gammaRatio(source, destination, applyPower);
    if (destination.sampleBytes != 1 && destination.sampleBytes != 2)
        return;
    const IntRect r = destination.bounds.Intersection(source.bounds);
    if (r.IsEmpty())
        return;
    const int sc = source.organization.channelCount, dc = destination.organization.channelCount;
    const int n = sc < dc ? sc : dc;
    if (n < 1)
        return;
    if (destination.sampleBytes == 1)
        convertRows<unsigned char>(source, destination, r, n, applyPower, e);
    else
        convertRows<unsigned short>(source, destination, r, n, applyPower, e);
}

bool toFrameBufferVectorized(const KSImageBuffer& source, KSImageBuffer& destination)
{
    const PixelOrganization& so = source.organization;
    const PixelOrganization& dox = destination.organization;
    const int cc = so.channelCount;
    if (source.sampleBytes != 4 || cc != dox.channelCount || (cc != 3 && cc != 4) || so.hasOpacity != dox.hasOpacity
        || !packed(source) || !packed(destination))
        return false;
    bool differ = false;
    const float e = gammaRatio(source, destination, differ);
    if (destination.sampleBytes != 1 && destination.sampleBytes != 2)
        return true;
    const IntRect r = destination.bounds.Intersection(source.bounds);
    if (r.IsEmpty())
        return true;

    // One row of the overlap is one run of samples in either image.
    const long long runLength = (long long)cc * r.Width();
    if (runLength > 0x7fffffffLL / 4)
        return false;
    const int len = int(runLength);
    float stackScratch[kStackScratchSamples];
    std::vector<float> heapScratch;
    float* scratch = stackScratch;
    if (len > kStackScratchSamples) {
        heapScratch.resize(size_t(len));
        scratch = heapScratch.data();
    }
    const IppiSize run{len, 1};
    const double scale = double(fullScale(destination));
    for (int y = r.top; y < r.bottom; ++y) {
        // The source belongs to the caller (often a render-cache entry): limit a copy of it.
        std::memcpy(scratch, source.PixelAddress(r.left, y), size_t(len) * sizeof(float));
        ippiThreshold_LTValGTVal_32f_C1IR(scratch, len * 4, run, 0.0f, 0.0f, 1.0f, 1.0f);
        ippsPowx_32f_A11(scratch, e, scratch, len);
        // A NaN passes the threshold and the power; the scaling turns it into 0.
        if (destination.sampleBytes == 1)
            ippiScaleC_32f8u_C1R(scratch, len * 4, scale, 0.0, destination.PixelAddress(r.left, y), len, run,
                                 ippAlgHintFast);
        else
            ippiScaleC_32f16u_C1R(scratch, len * 4, scale, 0.0,
                                  reinterpret_cast<Ipp16u*>(destination.PixelAddress(r.left, y)), len * 2, run,
                                  ippAlgHintFast);
    }
    return true;
}

void expandGrayToColor(const KSImageBuffer& gray, KSImageBuffer& color)
{
    const int gc = gray.organization.channelCount, cc = color.organization.channelCount;
    if (gray.sampleBytes != 4 || color.sampleBytes != 4 || !packed(gray) || !packed(color) || gc < 1 || gc > 2 || cc < 3
        || cc > 4)
        return;
    const IntRect r = color.bounds.Intersection(gray.bounds);
    if (r.IsEmpty())
        return;
    const bool alpha = cc > 3 && gc > 1;
    for (int y = r.top; y < r.bottom; ++y) {
        const float* g = reinterpret_cast<const float*>(gray.PixelAddress(r.left, y));
        float* c = reinterpret_cast<float*>(color.PixelAddress(r.left, y));
        for (int x = r.left; x < r.right; ++x, g += gc, c += cc) {
            c[0] = c[1] = c[2] = g[0];
            if (alpha)
                c[3] = g[1];
        }
    }
}

namespace {

struct BlendRows
{
    const KSImageBuffer& layer;
    const KSImageBuffer& below;
    KSImageBuffer& target;
    int n;
    bool outsideOn;
    float opacity;

    float* t(int x, int y) const { return reinterpret_cast<float*>(target.PixelAddress(x, y)); }
    const float* l(int x, int y) const { return reinterpret_cast<const float*>(layer.PixelAddress(x, y)); }
    const float* b(int x, int y) const { return reinterpret_cast<const float*>(below.PixelAddress(x, y)); }

    // The outside rule over pixels x0..x1 of row y.
    void outside(int x0, int x1, int y) const
    {
        if (x1 <= x0)
            return;
        const size_t bytes = size_t(x1 - x0) * size_t(n) * sizeof(float);
        if (!outsideOn) {
            std::memmove(t(x0, y), b(x0, y), bytes);
        } else if (opacity >= 0.999999f) {
            std::memmove(t(x0, y), l(x0, y), bytes);
        } else {
            float* d = t(x0, y);
            const float* lp = l(x0, y);
            const float* bp = b(x0, y);
            const long long count = (long long)(x1 - x0) * n;
            for (long long i = 0; i < count; ++i)
                d[i] = bp[i] + (lp[i] - bp[i]) * opacity;
        }
    }
};

bool coversAsFloat(const KSImageBuffer& image, const KSImageBuffer& target)
{
    return image.sampleBytes == 4 && packed(image)
        && image.organization.channelCount == target.organization.channelCount
        && target.bounds.EnclosedBy(image.bounds);
}

} // namespace

void blendWithMask(const KSImageBuffer& layer, const KSImageBuffer& below, const KSImageBuffer* mask,
                   const IntRect& maskArea, bool outsideOn, float opacity, KSImageBuffer& target)
{
    const PixelOrganization& o = target.organization;
    if (target.sampleBytes != 4 || !packed(target) || (o.colorChannels != 1 && o.colorChannels != 3))
        return;
    if (target.bounds.IsEmpty() || !coversAsFloat(layer, target) || !coversAsFloat(below, target))
        return;
    if (mask && (mask->sampleBytes != 2 || mask->organization.channelCount != 1 || mask->organization.IsPlanar()))
        return;

    const IntRect& tb = target.bounds;
    IntRect a;
    if (mask)
        a = tb.Intersection(mask->bounds).Intersection(maskArea);
    if (a.IsEmpty()) {
        a.SetUpperLeft(tb.UpperLeft());
        a.SetLowerRight(tb.UpperLeft());
    }
    const BlendRows rows{layer, below, target, o.channelCount, outsideOn, opacity};
    for (int y = tb.top; y < a.top; ++y)
        rows.outside(tb.left, tb.right, y);
    for (int y = a.bottom; y < tb.bottom; ++y)
        rows.outside(tb.left, tb.right, y);
    const int n = o.channelCount;
    for (int y = a.top; y < a.bottom; ++y) {
        rows.outside(tb.left, a.left, y);
        const unsigned short* m = reinterpret_cast<const unsigned short*>(mask->PixelAddress(a.left, y));
        float* d = rows.t(a.left, y);
        const float* lp = rows.l(a.left, y);
        const float* bp = rows.b(a.left, y);
        for (int x = a.left; x < a.right; ++x, d += n, lp += n, bp += n) {
            const float w = (float(*m) * (1.0f / 32768.0f)) * opacity;
            m += mask->pixelStride;
            for (int c = 0; c < n; ++c)
                d[c] = (lp[c] - bp[c]) * w + bp[c];
        }
        rows.outside(a.right, tb.right, y);
    }
}

void fromFrameBuffer(const KSImageBuffer& source, KSImageBuffer& destination)
{
    const int n = source.organization.channelCount;
    if (destination.sampleBytes != 4 || !packed(source) || !packed(destination)
        || destination.organization.channelCount != n)
        return;
    const IntRect r = destination.bounds.Intersection(source.bounds);
    if (r.IsEmpty())
        return;
    if (source.sampleBytes == 1 || source.sampleBytes == 2) {
        const int m = source.FullScale();
        const float k = 1.0f / float(m);
        for (int y = r.top; y < r.bottom; ++y) {
            float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
            const long long count = (long long)r.Width() * n;
            if (source.sampleBytes == 1) {
                const unsigned char* s = source.PixelAddress(r.left, y);
                for (long long i = 0; i < count; ++i)
                    d[i] = float(s[i]) * k;
            } else {
                const unsigned short* s = reinterpret_cast<const unsigned short*>(source.PixelAddress(r.left, y));
                for (long long i = 0; i < count; ++i)
                    d[i] = float(s[i]) * k;
            }
        }
    } else if (source.sampleBytes == 4) {
        destination.CopyFrom(source.bounds, source);
    } else {
        return;
    }

    bool differ = false;
    const float e = gammaRatio(source, destination, differ);
    if (!differ)
        return;
    const int first = destination.organization.FirstColorIndex();
    const int colours = destination.organization.colorChannels;
    for (int y = r.top; y < r.bottom; ++y) {
        float* d = reinterpret_cast<float*>(destination.PixelAddress(r.left, y));
        for (int x = r.left; x < r.right; ++x, d += n)
            for (int c = first; c < first + colours; ++c)
                d[c] = powf(d[c], e);
    }
}
