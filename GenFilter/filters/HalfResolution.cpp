#include <algorithm>
#include <cstddef>

#include "GenFilter/filters/GradPyrDenoise.h"
#include "kslib/KSImageBuffer.h"

namespace {

// The kernels step through packed float pixels of at least three channels; anything else
// (a tile view into a wider image, planar or integer samples) is left alone.
bool isPackedFloatRgb(const KSImageBuffer& image)
{
    const int channels = image.organization.channelCount;
    return image.sampleBytes == 4 && channels >= 3 && !image.organization.IsPlanar() && image.pixelStride == channels
        && image.rowStride == ptrdiff_t(image.bounds.Width()) * channels;
}

} // namespace

void reduceByTwo(const KSImageBuffer& source, KSImageBuffer& destination)
{
    const IntRect& s = source.bounds;
    const IntRect& d = destination.bounds;
    if (s.IsEmpty() || d.IsEmpty() || 2 * d.Width() > s.Width() || 2 * d.Height() > s.Height())
        return;
    if (source.organization.channelCount != destination.organization.channelCount || !isPackedFloatRgb(source)
        || !isPackedFloatRgb(destination))
        return;
    const int channels = source.organization.channelCount;
    const ptrdiff_t sourceRow = ptrdiff_t(s.Width()) * channels;
    const float* src = reinterpret_cast<const float*>(source.data);
    float* dst = reinterpret_cast<float*>(destination.data);
    for (int j = 0; j < d.Height(); ++j) {
        const int cy = 2 * j;
        const int above = cy > 0 ? cy - 1 : cy;
        for (int i = 0; i < d.Width(); ++i) {
            const int cx = 2 * i;
            const int left = cx > 0 ? cx - 1 : cx;
            auto at = [&](int x, int y) { return src + y * sourceRow + ptrdiff_t(x) * channels; };
            // Neighbours above the first row take the centre row, left of the first
            // column the centre column; right and lower ones exist by the size test.
            const float* ul = at(left, above);
            const float* u = at(cx, above);
            const float* ur = at(cx + 1, above);
            const float* l = at(left, cy);
            const float* c = at(cx, cy);
            const float* r = at(cx + 1, cy);
            const float* ll = at(left, cy + 1);
            const float* b = at(cx, cy + 1);
            const float* lr = at(cx + 1, cy + 1);
            float* out = dst + (ptrdiff_t(j) * d.Width() + i) * channels;
            for (int k = 0; k < 3; ++k)
                out[k]
                    = 0.25f * c[k] + 0.125f * (l[k] + r[k] + u[k] + b[k]) + 0.0625f * (ul[k] + ur[k] + ll[k] + lr[k]);
        }
    }
}

void enlargeByFactor(const KSImageBuffer& source, KSImageBuffer& destination, int factor)
{
    const IntRect& s = source.bounds;
    const IntRect& d = destination.bounds;
    if (s.IsEmpty() || d.IsEmpty() || factor < 1 || !isPackedFloatRgb(source) || !isPackedFloatRgb(destination))
        return;
    const int sw = s.Width();
    const int sh = s.Height();
    const int sc = source.organization.channelCount;
    const int dc = destination.organization.channelCount;
    const float* src = reinterpret_cast<const float*>(source.data);
    float* dst = reinterpret_cast<float*>(destination.data);
    auto S = [&](int x, int y) { return src + (ptrdiff_t(y) * sw + x) * sc; };
    const float f = float(factor);
    for (int y = 0; y < d.Height(); ++y) {
        const int y0 = std::min(y / factor, sh - 1);
        const int y1 = std::min((y + factor - 1) / factor, sh - 1);
        const float fy = float(y) / f - float(y0);
        float* out = dst + ptrdiff_t(y) * d.Width() * dc;
        for (int x = 0; x < d.Width(); ++x, out += dc) {
            const int x0 = std::min(x / factor, sw - 1);
            const int x1 = std::min((x + factor - 1) / factor, sw - 1);
            const float fx = float(x) / f - float(x0);
            const float* a = S(x0, y0);
            const float* b = S(x1, y0);
            const float* c = S(x0, y1);
            const float* e = S(x1, y1);
            for (int k = 0; k < 3; ++k) {
                if (y0 == y1 && x0 == x1)
                    out[k] = a[k];
                else if (y0 == y1)
                    out[k] = fx * b[k] + (1.0f - fx) * a[k];
                else if (x0 == x1)
                    out[k] = fy * c[k] + (1.0f - fy) * a[k];
                else
                    out[k] = fy * (fx * e[k] + (1.0f - fx) * c[k]) + (1.0f - fy) * (fx * b[k] + (1.0f - fx) * a[k]);
            }
        }
    }
}
