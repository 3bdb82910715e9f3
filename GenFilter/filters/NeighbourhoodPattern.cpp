#include "GenFilter/filters/NeighbourhoodPattern.h"

#include <algorithm>
#include <cstdint>

namespace {

// A private copy of the C library's additive-feedback generator (the one rand() uses
// after srand(seed)), so the shuffled order is fixed without touching process-wide state.
class FeedbackGenerator
{
public:
    explicit FeedbackGenerator(uint32_t seed)
    {
        int32_t r[34];
        r[0] = int32_t(seed == 0 ? 1 : seed);
        for (int i = 1; i < 31; ++i) {
            const int64_t hi = r[i - 1] / 127773;
            const int64_t lo = r[i - 1] % 127773;
            int64_t word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            r[i] = int32_t(word);
        }
        for (int i = 31; i < 34; ++i)
            r[i] = r[i - 31];
        for (int i = 0; i < 34; ++i)
            state_[i] = uint32_t(r[i]);
        index_ = 34;
        for (int i = 0; i < 310; ++i)
            next();
    }

    int next()
    {
        const uint32_t v = state_[(index_ - 31) % kSize] + state_[(index_ - 3) % kSize];
        state_[index_ % kSize] = v;
        ++index_;
        return int(v >> 1);
    }

private:
    static constexpr int kSize = 344;
    uint32_t state_[kSize] = {};
    int index_ = 0;
};

} // namespace

NeighbourhoodPattern::NeighbourhoodPattern(int stride_, int radius, int step_, int kind_) : stride(stride_), kind(kind_)
{
    radius = std::max(radius, 1);
    radiusX = radiusY = radius;
    step = std::min(radius, std::max(step_, 1));
    pointsPerLine = radius / step * 2 + 1;
    capacity = (2 * radius + 1) * (2 * radius + 1);
    entries.assign(size_t(capacity), Entry{0, 0, 0});
    weights.assign(size_t(capacity), 0.0f);
    build();
}

int NeighbourhoodPattern::build()
{
    count = 0;
    if (int(entries.size()) < capacity)
        entries.resize(size_t(std::max(capacity, 0)), Entry{0, 0, 0});
    const auto add = [&](int dx, int dy) {
        if (count < capacity)
            entries[size_t(count++)] = Entry{dx, dy, 0};
    };
    const int s = std::max(step, 1);
    if (radiusX != radiusY) {
        for (int dy = -radiusY; dy <= radiusY; ++dy)
            for (int dx = -radiusX; dx <= radiusX; ++dx)
                add(dx, dy);
    } else {
        const int radius = radiusX;
        const int r = radius - radius % s;
        const int k = radius / s;
        const auto grid = [&](bool skipCentre) {
            for (int dy = -r; dy <= r; dy += s)
                for (int dx = -r; dx <= r; dx += s)
                    if (!(skipCentre && dx == 0 && dy == 0))
                        add(dx, dy);
        };
        switch (kind) {
        case 0: grid(false); break;
        case 1:
        case 3:
            add(0, 0);
            grid(true);
            if (kind == 3 && count > 1) {
                FeedbackGenerator generator(23);
                for (int i = 0; i < 100; ++i) {
                    const int x = generator.next() % (count - 1);
                    const int y = generator.next() % (count - 1);
                    if (x != y)
                        std::swap(entries[size_t(x + 1)], entries[size_t(y + 1)]);
                }
            }
            break;
        case 2:
            add(0, 0);
            for (int c = s; c <= s * k; c += s) {
                for (int dy = -c; dy <= c - s; dy += s)
                    add(-c, dy);
                for (int dx = -c; dx <= c - s; dx += s)
                    add(dx, c);
                for (int dy = c; dy >= -c + s; dy -= s)
                    add(c, dy);
                for (int dx = c; dx >= -c + s; dx -= s)
                    add(dx, -c);
            }
            break;
        case 5:
            add(0, 0);
            for (int dy = -r; dy <= r; dy += s)
                if (dy != 0)
                    add(0, dy);
            for (int dx = -r; dx <= r; dx += s)
                if (dx != 0)
                    add(dx, 0);
            break;
        case 6:
            add(0, 0);
            for (int d = -r; d <= r; d += s)
                if (d != 0)
                    add(d, d);
            for (int i = 0; - r + i * s <= r; ++i)
                if (r - i * s != 0)
                    add(r - i * s, -r + i * s);
            break;
        default: break;
        }
    }
    for (int i = 0; i < count; ++i)
        entries[size_t(i)].offset = stride * entries[size_t(i)].dy + entries[size_t(i)].dx;
    return count;
}
