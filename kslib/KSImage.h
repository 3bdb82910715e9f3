#pragma once

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixel.h"
#include "kslib/KSTypeDefinitions.h"

// The walk protocol shared by every image iterator: Start, then while Iterating()
// use the current pixel and step with operator++. Progress goes to the sink once
// per finished line, scaled onto [from, to].
class ImageIteratorInterface
{
public:
    virtual ~ImageIteratorInterface() = default;
    // rect must lie inside the image's bounds.
    virtual void Start(const IntRect& rect, ProgressUpdateSink* sink, double from, double to) = 0;
    // Walks the whole bounds.
    virtual void Start(ProgressUpdateSink* sink, double from, double to) = 0;
    virtual void operator++(int) = 0;
    virtual bool Iterating() const = 0;
    virtual bool AtRowStart() const = 0;
};

class ImageConstIteratorInterface
{
public:
    virtual ~ImageConstIteratorInterface() = default;
    virtual void Start(const IntRect& rect, ProgressUpdateSink* sink, double from, double to) = 0;
    virtual void Start(ProgressUpdateSink* sink, double from, double to) = 0;
    virtual void operator++(int) = 0;
    virtual bool Iterating() const = 0;
    virtual bool AtRowStart() const = 0;
};

// Typed view of a KSImageBuffer whose samples are T (unsigned char, unsigned short
// or float); strides count samples of T.
template <typename T> class Image : public KSImageBuffer
{
public:
    typedef T SampleType;

    // Allocates an owned image.
    Image(const PixelOrganization& org, const IntRect& b, bool embedded = false)
        : KSImageBuffer(org, b, int(sizeof(T)), embedded)
    {}
    // Wraps caller pixels.
    Image(T* pixels, const IntRect& b, ptrdiff_t rowBytesIn, const PixelOrganization& org)
        : KSImageBuffer(pixels, b, rowBytesIn, int(sizeof(T)), org)
    {}
    // Non-owning views that borrow: b (o) must outlive them. No copy, as for
    // KSImageBuffer: a typed view of another Image is asked for with its bounds.
    explicit Image(const KSImageBuffer& b) : KSImageBuffer(b, int(sizeof(T))) {}
    Image(const Image& o, const IntRect& sub) : KSImageBuffer(o, sub) {}
    Image(const Image&) = delete;
    Image(Image&& o) noexcept : KSImageBuffer(std::move(o)) {}

    T* Data() const { return reinterpret_cast<T*>(data); }
    T* PixelPtr(int x, int y) const
    {
        return Data() + ptrdiff_t(y - bounds.top) * rowStride + ptrdiff_t(x - bounds.left) * pixelStride;
    }
    Pixel<T> PixelAt(int x, int y) const { return Pixel<T>(organization, PixelPtr(x, y)); }

    // Writes value into every sample of every pixel of rect (8-bit interleaved images);
    // rect is clipped to the bounds.
    void Fill(const T& value, const IntRect& rect);

    // Copies the overlap of rect with both images; see KSImageBuffer::CopyFrom.
    void CopyFrom(const Image& source, const IntRect& rect) { KSImageBuffer::CopyFrom(rect, source); }

    typedef ImageIteratorInterface IteratorInterface;
    typedef ImageConstIteratorInterface ConstIteratorInterface;

    class LeftToRightTopToBottomIterator;
    class LeftToRightTopToBottomConstIterator;
    class TopToBottomLeftToRightIterator;
};

// A typed view with exactly one channel (mask, weight map) and a value for reads
// outside its bounds. T also double and int.
template <typename T> class SingleChannelImage : public KSImageBuffer
{
public:
    typedef T SampleType;

    T outsideValue = T(0);

    // Allocates over rect, contents uninitialised; std::bad_alloc on failure.
    explicit SingleChannelImage(const IntRect& rect) : KSImageBuffer(PixelOrganization(), rect, int(sizeof(T)), false)
    {}
    SingleChannelImage(T* pixels, const IntRect& b, ptrdiff_t rowBytesIn)
        : KSImageBuffer(pixels, b, rowBytesIn, int(sizeof(T)), PixelOrganization())
    {}
    explicit SingleChannelImage(const KSImageBuffer& b) : KSImageBuffer(b, int(sizeof(T))) {}
    SingleChannelImage(const SingleChannelImage&) = delete;
    SingleChannelImage(SingleChannelImage&& o) noexcept : KSImageBuffer(std::move(o)), outsideValue(o.outsideValue) {}
    SingleChannelImage(const SingleChannelImage& o, const IntRect& sub)
        : KSImageBuffer(o, sub), outsideValue(o.outsideValue)
    {}

    T* Data() const { return reinterpret_cast<T*>(data); }
    T* SamplePtr(int x, int y) const
    {
        return Data() + ptrdiff_t(y - bounds.top) * rowStride + ptrdiff_t(x - bounds.left);
    }
    bool Contains(int x, int y) const
    {
        return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
    }
    // The sample, or outsideValue outside the bounds.
    T Get(int x, int y) const { return Contains(x, y) ? *SamplePtr(x, y) : outsideValue; }
    // Writes value into every sample of rect ∩ bounds.
    void Fill(const T& value, const IntRect& rect)
    {
        const IntRect r = rect.Intersection(bounds);
        for (int y = r.top; y < r.bottom; ++y)
            std::fill(SamplePtr(r.left, y), SamplePtr(r.right, y), value);
    }

    typedef ImageIteratorInterface IteratorInterface;
    typedef ImageConstIteratorInterface ConstIteratorInterface;

    class LeftToRightTopToBottomIterator;
    class LeftToRightTopToBottomConstIterator;
};

template <typename T> void Image<T>::Fill(const T& value, const IntRect& r)
{
    const IntRect rect = r.Intersection(bounds);
    if (rect.IsEmpty())
        return;
    const int c = organization.channelCount;
    const int planes = organization.IsPlanar() ? c : 1;
    const int perPixel = organization.IsPlanar() ? 1 : c;
    for (int p = 0; p < planes; ++p) {
        T* first = reinterpret_cast<T*>(SampleAddress(rect.left, rect.top, p));
        T* s = first;
        for (int x = rect.left; x < rect.right; ++x, s += pixelStride)
            for (int k = 0; k < perPixel; ++k)
                s[k] = value;
        const size_t run = size_t(rect.Width()) * size_t(pixelBytes);
        for (int y = rect.top + 1; y < rect.bottom; ++y)
            std::memcpy(SampleAddress(rect.left, y, p), first, run);
    }
}

#include "kslib/KSConstImageIterator.h"
#include "kslib/KSImageIterator.h"
