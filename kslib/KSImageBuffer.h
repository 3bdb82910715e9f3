#pragma once

#include <cstddef>
#include <memory>

#include "kslib/KSPixelOrg.h"
#include "kslib/KSRect.h"

// A rectangle of pixels in absolute image coordinates, with 1, 2, 4 (or 8) byte
// samples, interleaved or planar (colour model 100). Either owns its pixels
// (allocating constructor) or borrows them (wrapping constructor, views). There is
// no copy: a view is asked for by name (viewOf keeps its parent alive, the sub-rect
// constructor and borrowedView do not) and clone copies the pixels.
// No locks: threads work on views of disjoint sub-rectangles.
class KSImageBuffer
{
public:
    unsigned char* data = nullptr; // pixel at the top-left corner of bounds
    ptrdiff_t rowBytes = 0; // pixel to the pixel below
    int pixelBytes = 0; // pixel to its right neighbour
    int sampleBytes = 0;
    ptrdiff_t planeBytes = 0; // one channel's sample to the next channel's of the same pixel
    IntRect bounds;
    bool ownsData = false;
    int pixelStride = 0; // the strides below count samples
    ptrdiff_t rowStride = 0;
    ptrdiff_t diagonalStride = 0;
    ptrdiff_t planeStride = 0;
    PixelOrganization organization;
    int maxValue = 0; // full intensity; an output conversion may overwrite it
    bool isEmbeddedPreview = false;
    std::shared_ptr<void> keepAlive;

    // Allocates uninitialised pixels; throws std::bad_alloc when the size overflows,
    // exceeds AllocationLimit() or cannot be had.
    KSImageBuffer(const PixelOrganization& org, const IntRect& bounds, int sampleBytes, bool isEmbeddedPreview);
    // Wraps pixels that stay the caller's and must outlive the buffer.
    KSImageBuffer(void* pixels, const IntRect& bounds, ptrdiff_t rowBytes, int sampleBytes,
                  const PixelOrganization& org);
    // A non-owning view of a sub-rectangle, which must lie inside o's bounds
    // (std::out_of_range otherwise). The parent must outlive the view.
    KSImageBuffer(const KSImageBuffer& o, const IntRect& sub);
    // Copies would silently share pixels with no hold on their owner.
    KSImageBuffer(const KSImageBuffer&) = delete;
    KSImageBuffer& operator=(const KSImageBuffer&) = delete;
    // Takes over o's pixels (and its ownership or hold on them); o is left empty.
    KSImageBuffer(KSImageBuffer&& o) noexcept;
    KSImageBuffer& operator=(KSImageBuffer&&) = delete;
    virtual ~KSImageBuffer();

    // A view of parent over rect (its whole bounds without one) that keeps parent
    // alive for as long as the view lives; rect must lie inside parent's bounds
    // (std::out_of_range otherwise). Same strides, organisation, maximum and flag.
    static std::shared_ptr<KSImageBuffer> viewOf(const std::shared_ptr<KSImageBuffer>& parent);
    static std::shared_ptr<KSImageBuffer> viewOf(const std::shared_ptr<KSImageBuffer>& parent, const IntRect& rect);
    // The same view without a hold on parent, which must outlive it (tiles of one
    // render, short-lived views of a buffer the caller holds).
    static std::shared_ptr<KSImageBuffer> borrowedView(const KSImageBuffer& parent, const IntRect& rect);
    // A new buffer owning a copy of the pixels, with the same organisation, bounds,
    // sample size, maximum and flag; packed rows, so its strides may differ.
    // std::bad_alloc as the allocating constructor.
    std::shared_ptr<KSImageBuffer> clone() const;

    // Copies the pixels of rect ∩ both bounds from source. Where the organisations
    // agree, whole row runs (every plane of a planar buffer) are copied; otherwise the
    // common colour channels and, when both have one, the opacity go sample by sample,
    // each side addressed by its own strides. Returns false, copying nothing, for
    // buffers of different sample sizes.
    bool CopyFrom(const IntRect& rect, const KSImageBuffer& source);

    unsigned char* PixelAddress(int x, int y) const
    {
        return data + ptrdiff_t(y - bounds.top) * rowBytes + ptrdiff_t(x - bounds.left) * pixelBytes;
    }
    unsigned char* SampleAddress(int x, int y, int k) const { return PixelAddress(x, y) + k * planeBytes; }

    // Bytes that the allocating constructor asks for, or throws std::bad_alloc when they
    // overflow or pass the ceiling.
    static size_t RequiredBytes(const PixelOrganization& org, const IntRect& bounds, int sampleBytes);
    // Ceiling on one buffer's allocation; sizes from files are checked against it.
    static size_t AllocationLimit();
    static void SetAllocationLimit(size_t bytes);
    static int MaxValueForSampleBytes(int sampleBytes);
    // Full intensity of this buffer: its maxValue when set, else its sample size's default.
    int FullScale() const { return maxValue > 0 ? maxValue : MaxValueForSampleBytes(sampleBytes); }

    // 16-bit samples on the 0..32768 scale with a grey image widened to RGB. Returns the
    // argument itself when it already is standard (or of a sample size other than 1, 2, 4).
    static std::shared_ptr<KSImageBuffer> toStandarizedImage(const std::shared_ptr<KSImageBuffer>& image);

protected:
    // A view that reads the same pixels with samples of another size (typed views);
    // it borrows, as the sub-rect view does.
    KSImageBuffer(const KSImageBuffer& o, int newSampleBytes);
    void ComputeStrides();
};
