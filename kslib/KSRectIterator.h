#pragma once

#include <cstdint>

#include "kslib/KSRect.h"
#include "kslib/KSTypeDefinitions.h"

// Walks the positions of a rectangle row by row, left to right, for loops that
// address several images at the same absolute coordinates. Same protocol and
// progress reporting as the image iterators: once per finished row onto [from, to].
class RectIterator
{
public:
    void Start(const IntRect& r, ProgressUpdateSink* s = nullptr, double f = 0.0, double t = 1.0)
    {
        rect = r;
        x = r.left;
        y = r.IsEmpty() ? r.bottom : r.top;
        visited = 0;
        total = r.IsEmpty() ? 0 : uint64_t(r.Width()) * uint64_t(r.Height());
        sink = s;
        from = f;
        to = t;
    }
    void operator++(int)
    {
        ++visited;
        if (++x < rect.right)
            return;
        x = rect.left;
        ++y;
        if (sink)
            sink->SetProgress(from + (to - from) * double(visited) / double(total));
    }
    bool Iterating() const { return y < rect.bottom; }
    bool AtRowStart() const { return x == rect.left; }

    IntRect rect;
    int x = 0;
    int y = 0;
    uint64_t visited = 0;
    uint64_t total = 0;
    ProgressUpdateSink* sink = nullptr;
    double from = 0.0;
    double to = 1.0;
};
