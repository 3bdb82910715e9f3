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

} // namespace ksimage_detail

template <typename T>
class Image<T>::LeftToRightTopToBottomConstIterator : public Image<T>::ConstIteratorInterface,
                                                      public ksimage_detail::RowWalk
{
public:
    explicit LeftToRightTopToBottomConstIterator(const Image<T>& img) : image(&img), current(img.organization) {}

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

    const Image<T>* image;
    Pixel<T> current; // read only
    int step = 0;
    ptrdiff_t lineSkip = 0;
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomConstIterator : public SingleChannelImage<T>::ConstIteratorInterface,
                                                                   public ksimage_detail::RowWalk
{
public:
    explicit LeftToRightTopToBottomConstIterator(const SingleChannelImage<T>& img) : image(&img) {}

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

    const SingleChannelImage<T>* image;
    const T* current = nullptr;
    ptrdiff_t lineSkip = 0;
};
