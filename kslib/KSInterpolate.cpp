#include "kslib/KSInterpolate.h"

#include <algorithm>
#include <cmath>

namespace KSInterpolate {

template <typename S, typename D, typename P>
void Interpolate(const Image<S>& image, const Vector2<P>& position, Pixel<D>& out)
{
    const PixelOrganization& o = image.organization;
    if (!o.hasOpacity) {
        InterpolatePremultiplied(image, position, out);
        return;
    }
    const double px = double(position.x);
    const double py = double(position.y);
    const double fx0 = std::floor(px);
    const double fy0 = std::floor(py);
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const double fx = px - fx0;
    const double fy = py - fy0;
    const struct
    {
        int x, y;
        double w;
    } taps[4] = {{x0, y0, (1 - fx) * (1 - fy)},
                 {x0, y0 + 1, (1 - fx) * fy},
                 {x0 + 1, y0, fx * (1 - fy)},
                 {x0 + 1, y0 + 1, fx * fy}};
    const IntRect& b = image.bounds;
    const ptrdiff_t ps = image.planeStride;
    const int oi = o.OpacityIndex();
    const int first = o.FirstColorIndex();
    const int n = o.colorChannels;
    // Neighbours outside the image are transparent: their effective weight is 0,
    // so they are skipped instead of being read from a stand-in pixel.
    const S* pixels[4] = {};
    double eff[4] = {};
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const auto& t = taps[i];
        if (t.x < b.left || t.x >= b.right || t.y < b.top || t.y >= b.bottom)
            continue;
        pixels[i] = image.PixelPtr(t.x, t.y);
        eff[i] = t.w * double(pixels[i][oi * ps]);
        sum += eff[i];
    }
    // The output is written by its own organisation and never past its own samples:
    // no opacity sample when it has none, no more colours than it holds.
    if (out.organization.hasOpacity)
        out.samples[out.organization.OpacityIndex()] = D(sum);
    if (sum == 0.0)
        return;
    const int outFirst = out.organization.FirstColorIndex();
    const int colours = std::min(n, out.organization.colorChannels);
    for (int k = 0; k < colours; ++k) {
        double acc = 0.0;
        for (int i = 0; i < 4; ++i)
            if (pixels[i])
                acc += eff[i] * double(pixels[i][(first + k) * ps]);
        out.samples[outFirst + k] = D(acc / sum);
    }
}

template <typename S, typename D, typename P>
void InterpolatePremultiplied(const Image<S>& image, const Vector2<P>& position, Pixel<D>& out)
{
    const IntRect& b = image.bounds;
    double px = double(position.x);
    double py = double(position.y);
    if (px < b.left)
        px = b.left;
    else if (px > b.right - 0.01)
        px = b.right - 0.01;
    if (py < b.top)
        py = b.top;
    else if (py > b.bottom - 0.01)
        py = b.bottom - 0.01;
    const double fx0 = std::floor(px);
    const double fy0 = std::floor(py);
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const double fx = px - fx0;
    const double fy = py - fy0;
    const bool lastColumn = x0 + 1 >= b.right;
    const bool lastRow = y0 + 1 >= b.bottom;
    const S* P0 = image.PixelPtr(x0, y0);
    const S* B = lastRow ? P0 : image.PixelPtr(x0, y0 + 1);
    const S* R = lastColumn ? P0 : image.PixelPtr(x0 + 1, y0);
    const S* Dg = lastColumn ? B : lastRow ? R : image.PixelPtr(x0 + 1, y0 + 1);
    const double w0 = (1 - fx) * (1 - fy), wb = (1 - fx) * fy, wr = fx * (1 - fy), wd = fx * fy;
    const ptrdiff_t ps = image.planeStride;
    const int samples = std::min(image.organization.channelCount, out.organization.channelCount);
    for (int k = 0; k < samples; ++k) {
        const ptrdiff_t o = k * ps;
        out.samples[k] = D(double(P0[o]) * w0 + double(B[o]) * wb + double(R[o]) * wr + double(Dg[o]) * wd);
    }
}

template <typename T, typename P> T Interpolate(const SingleChannelImage<T>& image, const Vector2<P>& position)
{
    const double x = double(position.x);
    const double y = double(position.y);
    const int ix = int(std::floor(x));
    const int iy = int(std::floor(y));
    const double fx = x - ix;
    const double fy = y - iy;
    const T q00 = image.Get(ix, iy);
    const T q10 = image.Get(ix + 1, iy);
    const T q01 = image.Get(ix, iy + 1);
    const T q11 = image.Get(ix + 1, iy + 1);
    if (q00 == q10 && q00 == q01 && q00 == q11)
        return q00;
    return T(double(q11) * fx * fy + double(q01) * (1 - fx) * fy + double(q00) * (1 - fx) * (1 - fy)
             + double(q10) * fx * (1 - fy));
}

#define KS_INSTANTIATE_INTERPOLATE(T)                                                                                  \
    template void Interpolate<T, T, double>(const Image<T>&, const Vector2<double>&, Pixel<T>&);                       \
    template void InterpolatePremultiplied<T, T, double>(const Image<T>&, const Vector2<double>&, Pixel<T>&);          \
    template T Interpolate<T, double>(const SingleChannelImage<T>&, const Vector2<double>&);
KS_INSTANTIATE_INTERPOLATE(unsigned char)
KS_INSTANTIATE_INTERPOLATE(unsigned short)
KS_INSTANTIATE_INTERPOLATE(float)

} // namespace KSInterpolate
