#include "kslib/KSImageUtils.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "kslib/KSFramebufferMath.h"
#include "kslib/KSPixelUtils.h"

using namespace KSFramebufferMath;

const CompositePair* KSFramebufferMath::CompositeTable8()
{
    static const std::vector<CompositePair> table = [] {
        std::vector<CompositePair> t(256 * 256);
        for (int top = 0; top < 256; ++top)
            for (int bottom = 0; bottom < 256; ++bottom) {
                const int w = bottom * (255 - top) / 255;
                t[top * 256 + bottom] = {(unsigned char)w, (unsigned char)(top + w)};
            }
        return t;
    }();
    return table.data();
}

namespace {

template <typename T> struct Composite;

template <> struct Composite<unsigned char>
{
    static void weights(int at, int ab, int& w, int& ao)
    {
        const CompositePair& p = Composite8((unsigned char)at, (unsigned char)ab);
        w = p.weight;
        ao = p.opacity;
    }
};

template <> struct Composite<unsigned short>
{
    static void weights(int at, int ab, int& w, int& ao)
    {
        w = int(int64_t(ab) * (32768 - at) / 32768);
        ao = at + w;
    }
};

} // namespace

template <typename T> void Pixel<T>::CompositeFramebuffer(const Pixel<T>& top, const Pixel<T>& bottom)
{
    constexpr int M = KSPixelUtils::FullScale<T>::value;
    const int n = organization.colorChannels;
    // A top pixel without opacity counts as opaque rather than reading past it.
    const int at = top.organization.hasOpacity ? int(top.Opacity()) : M;
    const bool writeOpacity = organization.hasOpacity;
    if (bottom.organization.hasOpacity) {
        const int ab = int(bottom.Opacity());
        int w = 0;
        int ao = 0;
        Composite<T>::weights(at, ab, w, ao);
        if (ao != 0) {
            if (at == M) {
                for (int k = 0; k < n; ++k)
                    samples[k] = top.samples[k];
            } else if (at == 0) {
                for (int k = 0; k < n; ++k)
                    samples[k] = bottom.samples[k];
            } else {
                for (int k = 0; k < n; ++k)
                    samples[k] = T((int64_t(top.samples[k]) * at + int64_t(bottom.samples[k]) * w) / ao);
            }
        }
        if (writeOpacity)
            Opacity() = T(ao);
    } else {
        for (int k = 0; k < n; ++k) {
            const int64_t b = bottom.samples[k];
            samples[k] = T(b + ((int64_t(top.samples[k]) - b) * at) / M);
        }
    }
}

template class Pixel<unsigned char>;
template class Pixel<unsigned short>;

namespace KSImageUtils {

template <typename T>
void Mask(const IntRect& rect, const Image<T>& source, const SingleChannelImage<T>& mask, Image<T>& destination)
{
    const IntRect r = rect.Intersection(mask.bounds).Intersection(source.bounds).Intersection(destination.bounds);
    if (r.IsEmpty())
        return;
    const int n = std::min(source.organization.channelCount, destination.organization.channelCount);
    for (int y = r.top; y < r.bottom; ++y) {
        const T* s = source.PixelPtr(r.left, y);
        const T* m = mask.SamplePtr(r.left, y);
        T* d = destination.PixelPtr(r.left, y);
        for (int x = r.left; x < r.right; ++x, s += source.pixelStride, ++m, d += destination.pixelStride)
            for (int k = 0; k < n; ++k)
                d[k * destination.planeStride]
                    = MaskBlend(s[k * source.planeStride], d[k * destination.planeStride], *m);
    }
}

void Mask(const IntRect& rect, const KSImageBuffer& source, const KSImageBuffer& mask, KSImageBuffer& destination)
{
    // Views of another sample size would misread the pixels.
    if (mask.sampleBytes != source.sampleBytes || destination.sampleBytes != source.sampleBytes)
        return;
    if (source.sampleBytes == 2) {
        Image<unsigned short> d(destination);
        Mask(rect, Image<unsigned short>(source), SingleChannelImage<unsigned short>(mask), d);
    } else if (source.sampleBytes == 1) {
        Image<unsigned char> d(destination);
        Mask(rect, Image<unsigned char>(source), SingleChannelImage<unsigned char>(mask), d);
    }
}

void MaskSafe(const IntRect& rect, const Image<unsigned char>& source, const SingleChannelImage<unsigned char>& mask,
              Image<unsigned char>& destination)
{
    MaskSafe(rect, source, mask, destination, nullptr, 0.0, 1.0);
}

void MaskSafe(const IntRect& rect, const Image<unsigned char>& source, const SingleChannelImage<unsigned char>& mask,
              Image<unsigned char>& destination, ProgressUpdateSink* sink, double from, double to)
{
    const IntRect r = rect.Intersection(source.bounds).Intersection(destination.bounds);
    const int n = std::min(source.organization.channelCount, destination.organization.channelCount);
    Image<unsigned char>::LeftToRightTopToBottomConstIterator it(source);
    for (it.Start(r, sink, from, to); it.Iterating(); it++) {
        const unsigned char m = mask.Get(it.x, it.y);
        unsigned char* d = destination.PixelPtr(it.x, it.y);
        for (int k = 0; k < n; ++k)
            d[k * destination.planeStride]
                = MaskBlend(it.current.samples[k * source.planeStride], d[k * destination.planeStride], m);
    }
}

template <typename T>
void MaskOpacitySafe(const IntRect& rect, const Image<T>& source, const SingleChannelImage<T>& mask,
                     Image<T>& destination)
{
    if (!source.organization.hasOpacity || !destination.organization.hasOpacity)
        return;
    const IntRect r = rect.Intersection(source.bounds).Intersection(destination.bounds);
    const ptrdiff_t so = source.organization.OpacityIndex() * source.planeStride;
    typename Image<T>::LeftToRightTopToBottomIterator it(destination);
    for (it.Start(r, nullptr, 0.0, 1.0); it.Iterating(); it++)
        it.current.samples[it.current.OpacityIndex() * destination.planeStride]
            = ScaleOpacity(source.PixelPtr(it.x, it.y)[so], mask.Get(it.x, it.y));
}

template <typename T> void MaskWithAutoselect(const IntRect& rect, const Image<T>& source, Image<T>& destination)
{
    if (!source.organization.hasOpacity || !destination.organization.hasOpacity)
        return;
    const IntRect r = rect.Intersection(source.bounds).Intersection(destination.bounds);
    const ptrdiff_t so = source.organization.OpacityIndex() * source.planeStride;
    const ptrdiff_t dof = destination.organization.OpacityIndex() * destination.planeStride;
    typename Image<T>::LeftToRightTopToBottomIterator it(destination);
    for (it.Start(r, nullptr, 0.0, 1.0); it.Iterating(); it++)
        it.current.samples[dof] = ScaleOpacity(source.PixelPtr(it.x, it.y)[so], it.current.samples[dof]);
}

template <typename T>
void CompositeFramebuffer(const IntRect& rect, const Image<T>& top, const Image<T>& bottom, Image<T>& out)
{
    if (out.organization.IsPlanar() || top.organization.IsPlanar() || bottom.organization.IsPlanar())
        return; // pixels are addressed as consecutive samples
    const IntRect r = rect.Intersection(top.bounds).Intersection(bottom.bounds).Intersection(out.bounds);
    Pixel<T> t(top.organization);
    Pixel<T> b(bottom.organization);
    typename Image<T>::LeftToRightTopToBottomIterator it(out);
    for (it.Start(r, nullptr, 0.0, 1.0); it.Iterating(); it++) {
        t.samples = top.PixelPtr(it.x, it.y);
        b.samples = bottom.PixelPtr(it.x, it.y);
        it.current.CompositeFramebuffer(t, b);
    }
}

namespace {

unsigned char clampByte(double v)
{
    return v <= 0.0 ? 0 : v >= 255.0 ? 255 : (unsigned char)v;
}
unsigned char clampByte(int64_t v)
{
    return v <= 0 ? 0 : v >= 255 ? 255 : (unsigned char)v;
}

void clearOut(Pixel<unsigned char>& out)
{
    for (int k = 0; k < out.organization.channelCount; ++k)
        out.samples[k] = 0;
}

// Sums over the samples of the pixels that read(x, y) returns for every (x, y) of rect.
template <typename Acc, typename Read>
void accumulate(const Image<unsigned char>& image, const IntRect& rect, Read read, std::vector<Acc>& colour,
                Acc& opacity)
{
    const PixelOrganization& o = image.organization;
    const int cc = o.colorChannels;
    const int oi = o.OpacityIndex();
    const ptrdiff_t p = image.planeStride;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const unsigned char* s = read(x, y);
            if (o.hasOpacity) {
                const Acc a = s[oi * p];
                opacity += a;
                for (int k = 0; k < cc; ++k)
                    colour[k] += a * Acc(s[k * p]);
            } else {
                for (int k = 0; k < o.channelCount; ++k)
                    colour[k] += Acc(s[k * p]);
            }
        }
}

} // namespace

void GetAverageColor(const Image<unsigned char>& image, const IntRect& rect, Pixel<unsigned char>& out)
{
    clearOut(out);
    const IntRect r = rect.Intersection(image.bounds);
    if (r.IsEmpty())
        return;
    const PixelOrganization& o = image.organization;
    std::vector<double> colour(size_t(std::max(o.channelCount, 1)), 0.0);
    double opacity = 0.0;
    accumulate<double>(
        image, r, [&](int x, int y) { return image.PixelPtr(x, y); }, colour, opacity);
    const double count = double(r.Area());
    const int outChannels = out.organization.channelCount;
    if (o.hasOpacity) {
        if (out.organization.hasOpacity)
            out.Opacity() = clampByte(std::floor(opacity / count + 0.5));
        if (opacity > 0.0)
            for (int k = 0; k < std::min(o.colorChannels, out.organization.colorChannels); ++k)
                out.samples[k] = clampByte(std::floor(colour[size_t(k)] / opacity + 0.5));
    } else {
        for (int k = 0; k < std::min(o.channelCount, outChannels); ++k)
            out.samples[k] = clampByte(std::floor(colour[size_t(k)] / count + 0.5));
    }
}

void GetAverageColorTile(const Image<unsigned char>& image, const IntRect& tileIn, const IntRect& rect,
                         Pixel<unsigned char>& out)
{
    clearOut(out);
    // The tile is read from the image, so it cannot reach outside it; an empty
    // tile has nothing to repeat.
    const IntRect tile = tileIn.Intersection(image.bounds);
    if (rect.IsEmpty() || tile.IsEmpty())
        return;
    const PixelOrganization& o = image.organization;
    // 64-bit sums: 32-bit ones overflow past about 33000 opaque pixels.
    std::vector<int64_t> colour(size_t(std::max(o.channelCount, 1)), 0);
    int64_t opacity = 0;
    const int tw = tile.Width();
    const int th = tile.Height();
    accumulate<int64_t>(
        image, rect,
        [&](int x, int y) {
            return image.PixelPtr(tile.left + KSPixelUtils::PositiveMod(x - tile.left, tw),
                                  tile.top + KSPixelUtils::PositiveMod(y - tile.top, th));
        },
        colour, opacity);
    const int64_t area = rect.Area();
    if (o.hasOpacity) {
        if (out.organization.hasOpacity)
            out.Opacity() = clampByte(opacity / area);
        if (opacity >= 1)
            for (int k = 0; k < std::min(o.colorChannels, out.organization.colorChannels); ++k)
                out.samples[k] = clampByte(colour[size_t(k)] / opacity);
    } else {
        for (int k = 0; k < std::min(o.channelCount, out.organization.channelCount); ++k)
            out.samples[k] = clampByte(std::floor(double(colour[size_t(k)]) / double(area) + 0.5));
    }
}

std::unique_ptr<Image<unsigned char>> QuickRGBToGray(const Image<unsigned char>& image)
{
    const PixelOrganization& o = image.organization;
    if (o.colorChannels < 3)
        return nullptr;
    std::unique_ptr<Image<unsigned char>> gray;
    try {
        gray = std::make_unique<Image<unsigned char>>(PixelOrganization(ColorModelGray, 1, o.hasOpacity), image.bounds);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const int first = o.FirstColorIndex();
    const ptrdiff_t p = image.planeStride;
    const ptrdiff_t gp = gray->planeStride;
    const int so = o.OpacityIndex();
    const int go = gray->organization.OpacityIndex();
    Image<unsigned char>::LeftToRightTopToBottomConstIterator it(image);
    for (it.Start(nullptr, 0.0, 1.0); it.Iterating(); it++) {
        const unsigned char* s = it.current.samples;
        unsigned char* g = gray->PixelPtr(it.x, it.y);
        const double sum = double(s[first * p]) + double(s[(first + 1) * p]) + double(s[(first + 2) * p]);
        g[0] = clampByte(std::floor(sum / 3.0 + 0.5));
        if (o.hasOpacity)
            g[go * gp] = s[so * p];
    }
    return gray;
}

namespace {

template <typename Test> IntRect boundsWhere(const IntRect& area, Test test)
{
    bool any = false;
    IntRect r;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (test(x, y)) {
                if (!any) {
                    r = IntRect(x, y, x + 1, y + 1);
                    any = true;
                } else {
                    r.left = std::min(r.left, x);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = y + 1;
                }
            }
    return r;
}

} // namespace

IntRect OpaqueArea(const Image<unsigned char>& image)
{
    if (!image.organization.hasOpacity)
        return IntRect();
    const ptrdiff_t o = image.organization.OpacityIndex() * image.planeStride;
    return boundsWhere(image.bounds, [&](int x, int y) { return image.PixelPtr(x, y)[o] != 0; });
}

template <typename T> IntRect NonzeroArea(const SingleChannelImage<T>& image)
{
    return boundsWhere(image.bounds, [&](int x, int y) { return *image.SamplePtr(x, y) > T(0); });
}

void Brighten(Image<unsigned char>& image, double factor)
{
    const int n = image.organization.colorChannels;
    Image<unsigned char>::LeftToRightTopToBottomIterator it(image);
    for (it.Start(nullptr, 0.0, 1.0); it.Iterating(); it++)
        for (int k = 0; k < n; ++k) {
            unsigned char& s = it.current.samples[k * image.planeStride];
            s = clampByte(std::floor(std::min(double(s) * factor, 255.0)));
        }
}

template void Mask<unsigned char>(const IntRect&, const Image<unsigned char>&, const SingleChannelImage<unsigned char>&,
                                  Image<unsigned char>&);
template void Mask<unsigned short>(const IntRect&, const Image<unsigned short>&,
                                   const SingleChannelImage<unsigned short>&, Image<unsigned short>&);
template void Mask<float>(const IntRect&, const Image<float>&, const SingleChannelImage<float>&, Image<float>&);
template void MaskOpacitySafe<unsigned char>(const IntRect&, const Image<unsigned char>&,
                                             const SingleChannelImage<unsigned char>&, Image<unsigned char>&);
template void MaskOpacitySafe<unsigned short>(const IntRect&, const Image<unsigned short>&,
                                              const SingleChannelImage<unsigned short>&, Image<unsigned short>&);
template void MaskWithAutoselect<unsigned char>(const IntRect&, const Image<unsigned char>&, Image<unsigned char>&);
template void MaskWithAutoselect<unsigned short>(const IntRect&, const Image<unsigned short>&, Image<unsigned short>&);
template void MaskWithAutoselect<float>(const IntRect&, const Image<float>&, Image<float>&);
template void CompositeFramebuffer<unsigned char>(const IntRect&, const Image<unsigned char>&,
                                                  const Image<unsigned char>&, Image<unsigned char>&);
template void CompositeFramebuffer<unsigned short>(const IntRect&, const Image<unsigned short>&,
                                                   const Image<unsigned short>&, Image<unsigned short>&);
template IntRect NonzeroArea<unsigned char>(const SingleChannelImage<unsigned char>&);
template IntRect NonzeroArea<unsigned short>(const SingleChannelImage<unsigned short>&);
template IntRect NonzeroArea<float>(const SingleChannelImage<float>&);
template IntRect NonzeroArea<double>(const SingleChannelImage<double>&);

} // namespace KSImageUtils
