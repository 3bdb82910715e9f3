#include "kslib/KSImageUtils.h"

#include <algorithm>

#include "kslib/KSPixelUtils.h"

namespace KSImageUtils {

namespace {

// Sample k of a pixel lies k * planeStride samples after its first one (1 when
// interleaved), so these loops also address planar images.
template <typename S, typename D, typename F>
void forEachPixelPair(const Image<S>& src, Image<D>& dst, const IntRect& area, F f)
{
    if (area.IsEmpty())
        return;
    for (int y = area.top; y < area.bottom; ++y) {
        const S* s = src.PixelPtr(area.left, y);
        D* d = dst.PixelPtr(area.left, y);
        for (int x = area.left; x < area.right; ++x, s += src.pixelStride, d += dst.pixelStride)
            f(s, d);
    }
}

IntRect overlap(const KSImageBuffer& a, const KSImageBuffer& b)
{
    return a.bounds.Intersection(b.bounds);
}

} // namespace

template <typename T> void CopyArbitraryChannel(const Image<T>& source, int si, Image<T>& destination, int di)
{
    if (si < 0 || si >= source.organization.channelCount || di < 0 || di >= destination.organization.channelCount)
        return;
    const ptrdiff_t so = si * source.planeStride;
    const ptrdiff_t dof = di * destination.planeStride;
    forEachPixelPair(source, destination, overlap(source, destination), [&](const T* s, T* d) { d[dof] = s[so]; });
}

template <typename T> void CopyOpacityChannel(const Image<T>& source, Image<T>& destination)
{
    if (!source.organization.hasOpacity || !destination.organization.hasOpacity)
        return;
    CopyArbitraryChannel(source, source.organization.OpacityIndex(), destination,
                         destination.organization.OpacityIndex());
}

template <typename T> void CopyImage1ToOpacity(const SingleChannelImage<T>& mask, Image<T>& destination)
{
    if (!destination.organization.hasOpacity)
        return;
    const IntRect area = overlap(mask, destination);
    if (area.IsEmpty())
        return;
    const ptrdiff_t o = destination.organization.OpacityIndex() * destination.planeStride;
    for (int y = area.top; y < area.bottom; ++y) {
        const T* m = mask.SamplePtr(area.left, y);
        T* d = destination.PixelPtr(area.left, y);
        for (int x = area.left; x < area.right; ++x, ++m, d += destination.pixelStride)
            d[o] = *m;
    }
}

namespace {

// The whole-pixel copies treat the source's channelCount samples, never more than
// the destination holds.
template <typename S, typename D, typename Convert>
void convertRegion(const Image<S>& source, Image<D>& destination, const IntRect& rect, Convert convert)
{
    const IntRect area = rect.Intersection(source.bounds).Intersection(destination.bounds);
    const int n = std::min(source.organization.channelCount, destination.organization.channelCount);
    const ptrdiff_t sp = source.planeStride;
    const ptrdiff_t dp = destination.planeStride;
    forEachPixelPair(source, destination, area, [&](const S* s, D* d) {
        for (int k = 0; k < n; ++k)
            d[k * dp] = convert(s[k * sp]);
    });
}

} // namespace

template <typename T> void CopyRegion(const Image<T>& source, Image<T>& destination, const IntRect& rect)
{
    convertRegion(source, destination, rect, [](T v) { return v; });
}

template <typename T> void CopyRegionToByte(const Image<T>& source, Image<unsigned char>& destination)
{
    CopyRegionToByte(source, destination, overlap(source, destination));
}

template <typename T>
void CopyRegionToByte(const Image<T>& source, Image<unsigned char>& destination, const IntRect& rect)
{
    convertRegion(source, destination, rect, [](T v) { return KSPixelUtils::ToByte(v); });
}

template <typename T> void CopyFromByteImage(const Image<unsigned char>& source, Image<T>& destination)
{
    CopyFromByteImage(source, destination, overlap(source, destination));
}

template <typename T>
void CopyFromByteImage(const Image<unsigned char>& source, Image<T>& destination, const IntRect& rect)
{
    convertRegion(source, destination, rect, [](unsigned char v) { return KSPixelUtils::FromByte<T>(v); });
}

template <typename T> void FillColors(Image<T>& image, const Pixel<T>& fill)
{
    FillColors(image, fill, image.bounds);
}

template <typename T> void FillColors(Image<T>& image, const Pixel<T>& fill, const IntRect& rect)
{
    const PixelOrganization& o = image.organization;
    const int first = o.FirstColorIndex();
    const int n = o.colorChannels;
    const ptrdiff_t p = image.planeStride;
    forEachPixelPair(image, image, rect.Intersection(image.bounds), [&](const T*, T* d) {
        for (int k = first; k < first + n; ++k)
            d[k * p] = fill.samples[k];
    });
}

// Float images also take the fill's opacity, when both the image and the fill have one.
template <> void FillColors<float>(Image<float>& image, const Pixel<float>& fill, const IntRect& rect)
{
    const PixelOrganization& o = image.organization;
    const int first = o.FirstColorIndex();
    const int n = o.colorChannels;
    const bool opacity = o.hasOpacity && fill.organization.hasOpacity;
    const int oi = o.OpacityIndex();
    const ptrdiff_t p = image.planeStride;
    forEachPixelPair(image, image, rect.Intersection(image.bounds), [&](const float*, float* d) {
        for (int k = first; k < first + n; ++k)
            d[k * p] = fill.samples[k];
        if (opacity)
            d[oi * p] = fill.samples[oi];
    });
}

template <> void FillColors<float>(Image<float>& image, const Pixel<float>& fill)
{
    FillColors(image, fill, image.bounds);
}

template <typename T> void FillOpacity(Image<T>& image, T value)
{
    FillOpacity(image, value, image.bounds);
}

template <typename T> void FillOpacity(Image<T>& image, T value, const IntRect& rect)
{
    if (!image.organization.hasOpacity)
        return;
    const ptrdiff_t o = image.organization.OpacityIndex() * image.planeStride;
    forEachPixelPair(image, image, rect.Intersection(image.bounds), [&](const T*, T* d) { d[o] = value; });
}

namespace {

template <typename T, typename F> void forEachSample(SingleChannelImage<T>& image, F f)
{
    if (image.bounds.IsEmpty())
        return;
    for (int y = image.bounds.top; y < image.bounds.bottom; ++y) {
        T* s = image.SamplePtr(image.bounds.left, y);
        for (int x = image.bounds.left; x < image.bounds.right; ++x, ++s)
            *s = f(*s);
    }
}

} // namespace

template <typename T> void ImageScalarMultiply(SingleChannelImage<T>& image, double factor)
{
    forEachSample(image, [factor](T v) { return T(double(v) * factor); });
}

template <typename T> void ImageScalarAdd(SingleChannelImage<T>& image, double addend)
{
    forEachSample(image, [addend](T v) { return T(double(v) + addend); });
}

template <typename W, typename T> void LerpColors(W t, const Image<T>& a, const Image<T>& b, Image<T>& out)
{
    const IntRect area = a.bounds.Intersection(b.bounds).Intersection(out.bounds);
    if (area.IsEmpty())
        return;
    const int n = std::min({a.organization.colorChannels, b.organization.channelCount, out.organization.channelCount});
    for (int y = area.top; y < area.bottom; ++y) {
        const T* pa = a.PixelPtr(area.left, y);
        const T* pb = b.PixelPtr(area.left, y);
        T* po = out.PixelPtr(area.left, y);
        for (int x = area.left; x < area.right; ++x) {
            for (int c = 0; c < n; ++c) {
                const int A = int(pa[c * a.planeStride]);
                const int diff = int(pb[c * b.planeStride]) - A;
                po[c * out.planeStride] = T(A + int(double(diff) * double(t)));
            }
            pa += a.pixelStride;
            pb += b.pixelStride;
            po += out.pixelStride;
        }
    }
}

#define KS_INSTANTIATE_COPY3(T)                                                                                        \
    template void CopyArbitraryChannel<T>(const Image<T>&, int, Image<T>&, int);                                       \
    template void CopyRegionToByte<T>(const Image<T>&, Image<unsigned char>&);                                         \
    template void CopyRegionToByte<T>(const Image<T>&, Image<unsigned char>&, const IntRect&);                         \
    template void CopyFromByteImage<T>(const Image<unsigned char>&, Image<T>&);                                        \
    template void CopyFromByteImage<T>(const Image<unsigned char>&, Image<T>&, const IntRect&);
KS_INSTANTIATE_COPY3(unsigned char)
KS_INSTANTIATE_COPY3(unsigned short)
KS_INSTANTIATE_COPY3(float)

#define KS_INSTANTIATE_INT(T)                                                                                          \
    template void CopyOpacityChannel<T>(const Image<T>&, Image<T>&);                                                   \
    template void CopyImage1ToOpacity<T>(const SingleChannelImage<T>&, Image<T>&);                                     \
    template void CopyRegion<T>(const Image<T>&, Image<T>&, const IntRect&);                                           \
    template void FillColors<T>(Image<T>&, const Pixel<T>&);                                                           \
    template void FillColors<T>(Image<T>&, const Pixel<T>&, const IntRect&);                                           \
    template void LerpColors<double, T>(double, const Image<T>&, const Image<T>&, Image<T>&);
KS_INSTANTIATE_INT(unsigned char)
KS_INSTANTIATE_INT(unsigned short)

template void FillOpacity<unsigned short>(Image<unsigned short>&, unsigned short);
template void FillOpacity<unsigned short>(Image<unsigned short>&, unsigned short, const IntRect&);
template void FillOpacity<float>(Image<float>&, float);
template void FillOpacity<float>(Image<float>&, float, const IntRect&);
template void ImageScalarMultiply<float>(SingleChannelImage<float>&, double);
template void ImageScalarMultiply<double>(SingleChannelImage<double>&, double);
template void ImageScalarAdd<float>(SingleChannelImage<float>&, double);
template void ImageScalarAdd<double>(SingleChannelImage<double>&, double);

} // namespace KSImageUtils
