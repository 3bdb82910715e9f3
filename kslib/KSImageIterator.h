#pragma once

// Writing iterators of Image<T> and SingleChannelImage<T>; included by KSImage.h.

#include <cstdint>

namespace ksimage_detail {

// Reports from + (to - from) * visited / total at the end of a line.
inline void reportLine(ProgressUpdateSink* sink, double from, double to, uint64_t visited, uint64_t total)
{
    if (sink)
        sink->SetProgress(from + (to - from) * double(visited) / double(total));
}

} // namespace ksimage_detail

template <typename T>
class Image<T>::LeftToRightTopToBottomIterator
    : public ksimage_detail::PixelRowWalker<Image<T>, ImageIteratorInterface, Pixel<T>>
{
public:
    using ksimage_detail::PixelRowWalker<Image<T>, ImageIteratorInterface, Pixel<T>>::PixelRowWalker;
};

// Walks columns left to right, each top to bottom.
template <typename T> class Image<T>::TopToBottomLeftToRightIterator : public Image<T>::IteratorInterface
{
public:
    explicit TopToBottomLeftToRightIterator(Image<T>& img) : image(&img), current(img.organization) {}

    void Start(const IntRect& r, ProgressUpdateSink* s, double f, double t) override
    {
        rect = r;
        if (r.IsEmpty()) {
            // Finished at once, also for zero height and positive width.
            x = r.right;
            y = r.top;
            return;
        }
        x = r.left;
        y = r.top;
        current.samples = image->PixelPtr(x, y);
        step = image->rowStride;
        lineSkip = ptrdiff_t(image->pixelStride) - ptrdiff_t(r.Height()) * image->rowStride;
        visited = 0;
        total = uint64_t(r.Width()) * uint64_t(r.Height());
        sink = s;
        from = f;
        to = t;
    }
    void Start(ProgressUpdateSink* s, double f, double t) override { Start(image->bounds, s, f, t); }
    void operator++(int) override
    {
        ++visited;
        current.samples += step;
        if (++y < rect.bottom)
            return;
        y = rect.top;
        ++x;
        current.samples += lineSkip;
        ksimage_detail::reportLine(sink, from, to, visited, total);
    }
    bool Iterating() const override { return x < rect.right; }
    bool AtRowStart() const override { return y == rect.top; }

    Image<T>* image;
    IntRect rect;
    int x = 0;
    int y = 0;
    Pixel<T> current;
    uint64_t visited = 0;
    uint64_t total = 0;
    ProgressUpdateSink* sink = nullptr;
    double from = 0;
    double to = 1;
    ptrdiff_t step = 0;
    ptrdiff_t lineSkip = 0;
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomIterator
    : public ksimage_detail::SampleRowWalker<SingleChannelImage<T>, ImageIteratorInterface, T>
{
public:
    using ksimage_detail::SampleRowWalker<SingleChannelImage<T>, ImageIteratorInterface, T>::SampleRowWalker;
};
