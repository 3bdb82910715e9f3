#include "kslib/KSImageUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kslib/KSInterpolate.h"
#include "kslib/KSPixelUtils.h"

namespace KSImageUtils {

template <typename T>
std::shared_ptr<SingleChannelImage<T>> CreateRotatedCopy(RotationTransform& m, const IntRect& rect,
                                                         const SingleChannelImage<T>& source)
{
    const double xs[4] = {double(rect.left), double(rect.right), double(rect.left), double(rect.right)};
    const double ys[4] = {double(rect.top), double(rect.top), double(rect.bottom), double(rect.bottom)};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double X = m.a * xs[i] + m.b * ys[i];
        const double Y = m.c * xs[i] + m.d * ys[i];
        if (i == 0 || X < minX)
            minX = X;
        if (i == 0 || X > maxX)
            maxX = X;
        if (i == 0 || Y < minY)
            minY = Y;
        if (i == 0 || Y > maxY)
            maxY = Y;
    }
    IntRect b(int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)), int(std::ceil(maxY)));
    b.Expand(3);
    auto out = std::make_shared<SingleChannelImage<T>>(b);
    typename SingleChannelImage<T>::LeftToRightTopToBottomIterator it(*out);
    for (it.Start(nullptr, 0.0, 1.0); it.Iterating(); it++) {
        const Vector2<double> p(m.e * it.x + m.f * it.y, m.g * it.x + m.h * it.y);
        *it.current = KSInterpolate::Interpolate(source, p);
    }
    return out;
}

namespace {

template <typename T> struct BlurScale;
template <> struct BlurScale<unsigned char>
{
    static constexpr double K = 360.62445;
};
template <> struct BlurScale<unsigned short>
{
    static constexpr double K = 46340.95;
};

} // namespace

template <typename T>
void AnisotropicBlur(SingleChannelImage<T>& image, double threshold, AbortTester& tester, ProgressRange& progress)
{
    const IntRect& b = image.bounds;
    if (b.IsEmpty())
        return;
    const IntRect interior = b.Expanded(-1);
    const double area = double(b.Area());
    const float K = float(BlurScale<T>::K);
    // The direction carries over to border pixels from the last interior pixel.
    double gx = 0.0;
    double gy = 0.0;
    uint64_t done = 0;
    for (int y = b.top; y < b.bottom; ++y) {
        tester.CheckAbort();
        for (int x = b.left; x < b.right; ++x) {
            float s = 0.0f;
            const bool inside = x >= interior.left && x < interior.right && y >= interior.top && y < interior.bottom;
            if (inside) {
                gx = double(*image.SamplePtr(x + 1, y)) - double(*image.SamplePtr(x - 1, y));
                gy = double(*image.SamplePtr(x, y + 1)) - double(*image.SamplePtr(x, y - 1));
                const float fgx = float(gx);
                const float fgy = float(gy);
                s = std::min(1.0f, std::sqrt(fgx * fgx + fgy * fgy) / K);
            }
            if (threshold <= double(s)) {
                const double L = std::sqrt(gx * gx + gy * gy);
                double u = 0.0;
                double v = 1.0;
                if (!(L >= 1e-10)) {
                    u = 0.0;
                    v = 1.0;
                } else {
                    u = gy / L;
                    v = gx / L;
                }
                const double a = double(KSInterpolate::Interpolate(image, Vector2<double>(x + u, y - v)));
                const double c = double(KSInterpolate::Interpolate(image, Vector2<double>(x - u, y + v)));
                T* p = image.SamplePtr(x, y);
                *p = T(std::floor((a + c + double(*p)) / 3.0));
            }
        }
        done += uint64_t(b.Width());
        progress.SetProgress(double(done) / area);
    }
}

template <typename T> void CheckerboardInTransparentAreas(Image<T>& image)
{
    const PixelOrganization& o = image.organization;
    if (!o.hasOpacity)
        return;
    const T M = T(KSPixelUtils::FullScale<T>::value);
    const T Z = T(0);
    const int n = o.colorChannels;
    const int first = o.FirstColorIndex();
    const int oi = o.OpacityIndex();
    const ptrdiff_t ps = image.planeStride;
    std::vector<T> cells[3]; // first cell, opposite cell, the other two
    for (auto& c : cells)
        c.assign(size_t(std::max(n, 0)), Z);
    if (o.colorModel == ColorModelRGB && n >= 3) {
        cells[0][0] = M, cells[0][2] = M;
        cells[1][1] = M;
    } else if (o.colorModel == ColorModelCMYK && n >= 4) {
        cells[0][0] = M, cells[0][2] = M, cells[0][3] = M;
        cells[1][1] = M, cells[1][3] = M;
        cells[2][3] = M;
    } else {
        std::fill(cells[0].begin(), cells[0].end(), M);
        std::fill(cells[1].begin(), cells[1].end(), M);
    }
    typename Image<T>::LeftToRightTopToBottomIterator it(image);
    for (it.Start(nullptr, 0.0, 1.0); it.Iterating(); it++) {
        T* s = it.current.samples;
        if (s[oi * ps] != Z)
            continue;
        const bool left = KSPixelUtils::PositiveMod(it.x, 6) < 3;
        const bool upper = KSPixelUtils::PositiveMod(it.y, 10) < 5;
        const std::vector<T>& cell = (left && upper) ? cells[0] : (!left && !upper) ? cells[1] : cells[2];
        for (int k = 0; k < n; ++k)
            s[(first + k) * ps] = cell[size_t(k)];
    }
}

template <typename T> void ShiftImageData(Image<T>& image, const Vector2<int>& shift)
{
    const IntRect r = image.bounds.OffsetEx(shift).Intersection(image.bounds);
    if (r == image.bounds || r.IsEmpty())
        return;
    const size_t run = size_t(r.Width()) * size_t(image.pixelBytes);
    std::vector<unsigned char> row(run);
    const int planes = image.organization.IsPlanar() ? image.organization.channelCount : 1;
    for (int p = 0; p < planes; ++p) {
        const auto copyRow = [&](int y) {
            std::memcpy(row.data(), image.SampleAddress(r.left - shift.x, y - shift.y, p), run);
            std::memcpy(image.SampleAddress(r.left, y, p), row.data(), run);
        };
        if (shift.y <= 0)
            for (int y = r.top; y < r.bottom; ++y)
                copyRow(y);
        else
            for (int y = r.bottom - 1; y >= r.top; --y)
                copyRow(y);
    }
}

#define KS_INSTANTIATE_TRANSFORM(T)                                                                                    \
    template std::shared_ptr<SingleChannelImage<T>> CreateRotatedCopy<T>(RotationTransform&, const IntRect&,           \
                                                                         const SingleChannelImage<T>&);                \
    template void AnisotropicBlur<T>(SingleChannelImage<T>&, double, AbortTester&, ProgressRange&);                    \
    template void CheckerboardInTransparentAreas<T>(Image<T>&);                                                        \
    template void ShiftImageData<T>(Image<T>&, const Vector2<int>&);
KS_INSTANTIATE_TRANSFORM(unsigned char)
KS_INSTANTIATE_TRANSFORM(unsigned short)
template void CheckerboardInTransparentAreas<float>(Image<float>&);

} // namespace KSImageUtils
