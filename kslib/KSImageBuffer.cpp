#include "kslib/KSImageBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// 16 GiB: well above any image the program edits, well below what a corrupt
// header can ask for.
std::atomic<size_t> gAllocationLimit{size_t(16) << 30};

size_t checkedMultiply(size_t a, size_t b)
{
    size_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::bad_alloc();
    return r;
}

struct Layout
{
    size_t rowBytes = 0;
    size_t totalBytes = 0;
};

Layout computeLayout(const PixelOrganization& org, const IntRect& bounds, int sampleBytes)
{
    if (sampleBytes <= 0 || org.channelCount <= 0)
        throw std::bad_alloc();
    const size_t w = bounds.IsEmpty() ? 0 : size_t(bounds.Width());
    const size_t h = bounds.IsEmpty() ? 0 : size_t(bounds.Height());
    const size_t c = size_t(org.channelCount);
    const bool planar = org.IsPlanar();
    size_t run = checkedMultiply(w, size_t(sampleBytes));
    if (!planar)
        run = checkedMultiply(run, c);
    if (run > size_t(std::numeric_limits<ptrdiff_t>::max()) - 3)
        throw std::bad_alloc();
    Layout l;
    l.rowBytes = (run + 3) & ~size_t(3);
    l.totalBytes = checkedMultiply(l.rowBytes, h);
    if (planar)
        l.totalBytes = checkedMultiply(l.totalBytes, c);
    return l;
}

} // namespace

size_t KSImageBuffer::AllocationLimit()
{
    return gAllocationLimit.load();
}

void KSImageBuffer::SetAllocationLimit(size_t bytes)
{
    gAllocationLimit.store(bytes);
}

size_t KSImageBuffer::RequiredBytes(const PixelOrganization& org, const IntRect& b, int sampleBytes)
{
    const Layout l = computeLayout(org, b, sampleBytes);
    if (l.totalBytes > AllocationLimit())
        throw std::bad_alloc();
    return l.totalBytes;
}

int KSImageBuffer::MaxValueForSampleBytes(int n)
{
    switch (n) {
    case 1: return 255;
    case 2: return 32768;
    case 4: return 1;
    default: {
        const int bits = (8 * n) % 32;
        return bits == 0 ? 0 : int((uint32_t(1) << bits) - 1);
    }
    }
}

void KSImageBuffer::ComputeStrides()
{
    pixelStride = pixelBytes / sampleBytes;
    rowStride = rowBytes / sampleBytes;
    diagonalStride = pixelStride + rowStride;
    planeStride = planeBytes / sampleBytes;
}

KSImageBuffer::KSImageBuffer(const PixelOrganization& org, const IntRect& b, int n, bool embedded)
    : sampleBytes(n), bounds(b), organization(org), maxValue(MaxValueForSampleBytes(n)), isEmbeddedPreview(embedded)
{
    const Layout l = computeLayout(organization, bounds, n);
    if (l.totalBytes > AllocationLimit())
        throw std::bad_alloc();
    const bool planar = organization.IsPlanar();
    rowBytes = ptrdiff_t(l.rowBytes);
    pixelBytes = planar ? n : n * organization.channelCount;
    planeBytes = planar ? rowBytes * (bounds.IsEmpty() ? 0 : bounds.Height()) : n;
    if (l.totalBytes > 0)
        data = new unsigned char[l.totalBytes];
    ownsData = true;
    ComputeStrides();
}

KSImageBuffer::KSImageBuffer(void* pixels, const IntRect& b, ptrdiff_t rb, int n, const PixelOrganization& org)
    : data(static_cast<unsigned char*>(pixels)), sampleBytes(n), bounds(b), organization(org),
      maxValue(MaxValueForSampleBytes(n))
{
    if (n <= 0)
        throw std::invalid_argument("KSImageBuffer: sample size must be positive");
    const bool planar = organization.IsPlanar();
    const ptrdiff_t w = bounds.IsEmpty() ? 0 : bounds.Width();
    const ptrdiff_t h = bounds.IsEmpty() ? 0 : bounds.Height();
    const ptrdiff_t run = w * n * (planar ? 1 : organization.channelCount);
    rowBytes = std::max(rb, run);
    pixelBytes = planar ? n : n * organization.channelCount;
    planeBytes = planar ? rowBytes * h : n;
    ComputeStrides();
}

KSImageBuffer::KSImageBuffer(const KSImageBuffer& o, int newSampleBytes)
    : data(o.data), rowBytes(o.rowBytes), pixelBytes(o.pixelBytes), sampleBytes(newSampleBytes),
      planeBytes(o.planeBytes), bounds(o.bounds), organization(o.organization), maxValue(o.maxValue),
      isEmbeddedPreview(o.isEmbeddedPreview)
{
    if (newSampleBytes <= 0)
        throw std::invalid_argument("KSImageBuffer: sample size must be positive");
    ComputeStrides();
}

KSImageBuffer::KSImageBuffer(const KSImageBuffer& o, const IntRect& sub) : KSImageBuffer(o, o.sampleBytes)
{
    if (!sub.IsEmpty() && !sub.EnclosedBy(o.bounds))
        throw std::out_of_range("KSImageBuffer: view outside its parent");
    if (!sub.IsEmpty())
        data = o.PixelAddress(sub.left, sub.top);
    bounds = sub;
    // Planes stay as far apart as in the parent: the view shares its planes.
}

KSImageBuffer::KSImageBuffer(KSImageBuffer&& o) noexcept
    : data(o.data), rowBytes(o.rowBytes), pixelBytes(o.pixelBytes), sampleBytes(o.sampleBytes),
      planeBytes(o.planeBytes), bounds(o.bounds), ownsData(o.ownsData), organization(o.organization),
      maxValue(o.maxValue), isEmbeddedPreview(o.isEmbeddedPreview), keepAlive(std::move(o.keepAlive))
{
    ComputeStrides();
    o.data = nullptr;
    o.ownsData = false;
    o.bounds.MakeEmpty();
}

KSImageBuffer::~KSImageBuffer()
{
    if (ownsData)
        delete[] data;
}

std::shared_ptr<KSImageBuffer> KSImageBuffer::viewOf(const std::shared_ptr<KSImageBuffer>& parent)
{
    return viewOf(parent, parent->bounds);
}

std::shared_ptr<KSImageBuffer> KSImageBuffer::viewOf(const std::shared_ptr<KSImageBuffer>& parent, const IntRect& rect)
{
    auto view = borrowedView(*parent, rect);
    view->keepAlive = parent;
    return view;
}

std::shared_ptr<KSImageBuffer> KSImageBuffer::borrowedView(const KSImageBuffer& parent, const IntRect& rect)
{
    return std::make_shared<KSImageBuffer>(parent, rect);
}

std::shared_ptr<KSImageBuffer> KSImageBuffer::clone() const
{
    auto copy = std::make_shared<KSImageBuffer>(organization, bounds, sampleBytes, isEmbeddedPreview);
    copy->maxValue = maxValue;
    copy->CopyFrom(bounds, *this);
    return copy;
}

namespace {

bool modelsCompatible(const PixelOrganization& a, const PixelOrganization& b)
{
    return a.colorModel == b.colorModel || a.colorModel == ColorModelUnspecified
        || b.colorModel == ColorModelUnspecified;
}

bool sameLayout(const PixelOrganization& a, const PixelOrganization& b)
{
    if (!modelsCompatible(a, b) || a.colorChannels != b.colorChannels || a.hasOpacity != b.hasOpacity
        || a.IsPlanar() != b.IsPlanar())
        return false;
    if (a.hasOpacity && (a.opacityKind != b.opacityKind || bool(a.opacityLast) != bool(b.opacityLast)))
        return false;
    return true;
}

} // namespace

bool KSImageBuffer::CopyFrom(const IntRect& rect, const KSImageBuffer& src)
{
    if (src.sampleBytes != sampleBytes)
        return false;
    const IntRect area = rect.Intersection(bounds).Intersection(src.bounds);
    if (area.IsEmpty())
        return true;
    const int w = area.Width();
    const PixelOrganization& so = src.organization;
    const PixelOrganization& d = organization;
    const size_t n = size_t(sampleBytes);

    if (sameLayout(so, d) && src.pixelBytes == pixelBytes) {
        const int planes = d.IsPlanar() ? d.channelCount : 1;
        const size_t run = size_t(w) * size_t(pixelBytes);
        for (int p = 0; p < planes; ++p)
            for (int y = area.top; y < area.bottom; ++y)
                std::memmove(SampleAddress(area.left, y, p), src.SampleAddress(area.left, y, p), run);
        return true;
    }

    // Organisations differ: colours go to colours and opacity to opacity, never
    // past either pixel, whatever the two layouts.
    const int colours = std::min(so.colorChannels, d.colorChannels);
    const int sFirst = so.FirstColorIndex();
    const int dFirst = d.FirstColorIndex();
    const bool opacity = so.hasOpacity && d.hasOpacity && so.opacityKind == d.opacityKind && modelsCompatible(so, d);
    const int sOpacity = so.OpacityIndex();
    const int dOpacity = d.OpacityIndex();
    for (int y = area.top; y < area.bottom; ++y) {
        const unsigned char* s = src.PixelAddress(area.left, y);
        unsigned char* t = PixelAddress(area.left, y);
        for (int x = 0; x < w; ++x, s += src.pixelBytes, t += pixelBytes) {
            for (int k = 0; k < colours; ++k)
                std::memcpy(t + (dFirst + k) * planeBytes, s + (sFirst + k) * src.planeBytes, n);
            if (opacity)
                std::memcpy(t + dOpacity * planeBytes, s + sOpacity * src.planeBytes, n);
        }
    }
    return true;
}

namespace {

template <typename S> float readSample(const unsigned char* p)
{
    S v;
    std::memcpy(&v, p, sizeof(S));
    return float(v);
}

// v / max on the 0..32768 scale, truncated; NaN and negatives give 0.
inline unsigned short toStandard(float v, float max)
{
    const float f = v / max;
    if (!(f > 0.0f))
        return 0;
    return (unsigned short)(std::min(f, 1.0f) * 32768.0f);
}

template <typename S> void standardize(const KSImageBuffer& in, KSImageBuffer& out, const int map[], int outChannels)
{
    const float max = float(in.FullScale());
    const IntRect& b = in.bounds;
    for (int y = b.top; y < b.bottom; ++y) {
        const unsigned char* s = in.PixelAddress(b.left, y);
        unsigned char* d = out.PixelAddress(b.left, y);
        for (int x = b.left; x < b.right; ++x, s += in.pixelBytes, d += out.pixelBytes)
            for (int k = 0; k < outChannels; ++k) {
                const unsigned short v = toStandard(readSample<S>(s + map[k] * in.planeBytes), max);
                std::memcpy(d + k * out.planeBytes, &v, sizeof v);
            }
    }
}

} // namespace

std::shared_ptr<KSImageBuffer> KSImageBuffer::toStandarizedImage(const std::shared_ptr<KSImageBuffer>& image)
{
    if (!image)
        return image;
    const PixelOrganization& o = image->organization;
    const int n = image->sampleBytes;
    if ((o.colorChannels != 1 && n == 2) || (n != 1 && n != 2 && n != 4))
        return image;
    const bool grey = o.colorChannels == 1;
    const PixelOrganization outOrg = grey ? PixelOrganization(o, 3, ColorModelRGB) : PixelOrganization(o);
    auto out = std::make_shared<KSImageBuffer>(outOrg, image->bounds, 2, image->isEmbeddedPreview);

    // Output sample k comes from input sample map[k]: grey is repeated into the
    // three colour samples, opacity goes to opacity.
    std::vector<int> map(size_t(outOrg.channelCount));
    if (grey) {
        const int first = outOrg.FirstColorIndex();
        for (int k = 0; k < 3; ++k)
            map[size_t(first + k)] = o.FirstColorIndex();
        if (o.hasOpacity)
            map[size_t(outOrg.OpacityIndex())] = o.OpacityIndex();
    } else {
        for (int k = 0; k < outOrg.channelCount; ++k)
            map[size_t(k)] = k;
    }
    switch (n) {
    case 1: standardize<unsigned char>(*image, *out, map.data(), outOrg.channelCount); break;
    case 2: standardize<unsigned short>(*image, *out, map.data(), outOrg.channelCount); break;
    default: standardize<float>(*image, *out, map.data(), outOrg.channelCount); break;
    }
    return out;
}
