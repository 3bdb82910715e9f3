#pragma once

// Reading iterators of Image<T> and SingleChannelImage<T>; included by KSImage.h.

#include <cstdint>

template <typename T>
class Image<T>::LeftToRightTopToBottomConstIterator : public Image<T>::ConstIteratorInterface
{
public:
    explicit LeftToRightTopToBottomConstIterator(const Image<T>& img) : image(&img), current(img.organization) {}

    void Start(const IntRect& r, ProgressUpdateSink* s, double f, double t) override
    {
        iterating = true;
        if (r.IsEmpty()) {
            x = r.left;
            y = r.bottom;
            iterating = false;
            return;
        }
        rect = r;
        x = r.left;
        y = r.top;
        current.samples = image->PixelPtr(x, y);
        step = image->pixelStride;
        lineSkip = image->rowStride - ptrdiff_t(image->pixelStride) * r.Width();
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
        if (++x < rect.right)
            return;
        x = rect.left;
        ++y;
        current.samples += lineSkip;
        if (y >= rect.bottom)
            iterating = false;
        if (sink)
            sink->SetProgress(from + (to - from) * double(visited) / double(total));
    }
    bool Iterating() const override { return iterating; }
    bool AtRowStart() const override { return x == rect.left; }

    const Image<T>* image;
    IntRect rect;
    int x = 0;
    int y = 0;
    Pixel<T> current; // read only
    uint64_t visited = 0;
    uint64_t total = 0;
    ProgressUpdateSink* sink = nullptr;
    double from = 0;
    double to = 1;
    int step = 0;
    ptrdiff_t lineSkip = 0;
    bool iterating = false;
};

template <typename T>
class SingleChannelImage<T>::LeftToRightTopToBottomConstIterator : public SingleChannelImage<T>::ConstIteratorInterface
{
public:
    explicit LeftToRightTopToBottomConstIterator(const SingleChannelImage<T>& img) : image(&img) {}

    void Start(const IntRect& r, ProgressUpdateSink* s, double f, double t) override
    {
        iterating = true;
        if (r.IsEmpty()) {
            x = r.left;
            y = r.bottom;
            iterating = false;
            return;
        }
        rect = r;
        x = r.left;
        y = r.top;
        current = image->SamplePtr(x, y);
        lineSkip = image->rowStride - r.Width();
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
        ++current;
        if (++x < rect.right)
            return;
        x = rect.left;
        ++y;
        current += lineSkip;
        if (y >= rect.bottom)
            iterating = false;
        if (sink)
            sink->SetProgress(from + (to - from) * double(visited) / double(total));
    }
    bool Iterating() const override { return iterating; }
    bool AtRowStart() const override { return x == rect.left; }

    const SingleChannelImage<T>* image;
    IntRect rect;
    int x = 0;
    int y = 0;
    const T* current = nullptr;
    uint64_t visited = 0;
    uint64_t total = 0;
    ProgressUpdateSink* sink = nullptr;
    double from = 0;
    double to = 1;
    ptrdiff_t lineSkip = 0;
    bool iterating = false;
};
