#pragma once

// Reading iterators of Image<T> and SingleChannelImage<T>; included by KSImage.h.

#include <cstdint>

namespace ksimage_detail {

// Position and progress of a row-by-row walk over a rect, shared by the reading and
// writing walkers: progress is reported as from + (to - from) * visited / total at
// the end of each row.
struct RowWalk
{
    IntRect rect;
    int x = 0;
    int y = 0;
    uint64_t visited = 0;
    uint64_t total = 0;
    ProgressUpdateSink* sink = nullptr;
    double from = 0;
    double to = 1;

    // False for an empty rect, whose walk is finished at once.
    bool begin(const IntRect& r, ProgressUpdateSink* s, double f, double t)
    {
        rect = r;
        x = r.left;
        if (r.IsEmpty()) {
            y = r.bottom;
            return false;
        }
        y = r.top;
        visited = 0;
        total = uint64_t(r.Width()) * uint64_t(r.Height());
        sink = s;
        from = f;
        to = t;
        return true;
    }
    // One pixel on; true when that finished a row.
    bool next()
    {
        ++visited;
        if (++x < rect.right)
            return false;
        x = rect.left;
        ++y;
        if (sink)
            sink->SetProgress(from + (to - from) * double(visited) / double(total));
        return true;
    }
    bool iterating() const { return y < rect.bottom; }
    bool atRowStart() const { return x == rect.left; }
};

// Row-by-row walk over the pixels of a typed image, shared by the reading and writing
// iterators: ImageT is Image<T> or const Image<T>.
template <typename ImageT, typename Interface, typename PixelT> class PixelRowWalker : public Interface, public RowWalk
{
public:
    explicit PixelRowWalker(ImageT& img) : image(&img), current(img.organization) {}

    void Start(const IntRect& r, ProgressUpdateSink* s, double f, double t) override
    {
        if (!begin(r, s, f, t))
            return;
        current.samples = image->PixelPtr(x, y);
        step = image->pixelStride;
        lineSkip = image->rowStride - ptrdiff_t(image->pixelStride) * r.Width();
    }
    void Start(ProgressUpdateSink* s, double f, double t) override { Start(image->bounds, s, f, t); }
    void operator++(int) override
    {
        current.samples += step;
        if (next())
            current.samples += lineSkip;
    }
    bool Iterating() const override { return iterating(); }
    bool AtRowStart() const override { return atRowStart(); }

    ImageT* image;
    PixelT current; // read only through a const image
    int step = 0;
    ptrdiff_t lineSkip = 0;
};

// The same over the samples of a single-channel image; SampleT is T or const T.
template <typename ImageT, typename Interface, typename SampleT>
class SampleRowWalker : public Interface, public RowWalk
{
public:
    explicit SampleRowWalker(ImageT& img) : image(&img) {}

    void Start(const IntRect& r, ProgressUpdateSink* s, double f, double t) override
    {
        if (!begin(r, s, f, t))
            return;
        current = image->SamplePtr(x, y);
        lineSkip = image->rowStride - r.Width();
    }
    void Start(ProgressUpdateSink* s, double f, double t) override { Start(image->bounds, s, f, t); }
    void operator++(int) override
    {
        ++current;
        if (next())
            current += lineSkip;
    }
    bool Iterating() const override { return iterating(); }
    bool AtRowStart() const override { return atRowStart(); }

    ImageT* image;
    SampleT* current = nullptr;
    ptrdiff_t lineSkip = 0;
};

} // namespace ksimage_detail

template <typename T>
class Image<T>::LeftToRightTopToBottomConstIterator
    : public ksimage_detail::PixelRowWalker<const Image<T>, ImageConstIteratorInterface, Pixel<T>>
{
public:
    using ksimage_detail::PixelRowWalker<const Image<T>, ImageConstIteratorInterface, Pixel<T>>::PixelRowWalker;
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomConstIterator
    : public ksimage_detail::SampleRowWalker<const SingleChannelImage<T>, ImageConstIteratorInterface, const T>
{
public:
    using ksimage_detail::SampleRowWalker<const SingleChannelImage<T>, ImageConstIteratorInterface,
                                          const T>::SampleRowWalker;
};
