#include "GenFilter/filters/CfaPlanes.h"

#include <cmath>

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

namespace {

uint16_t* planeAt(const KSImageBuffer& plane, int x, int y)
{
    if (x < plane.bounds.left || x >= plane.bounds.right || y < plane.bounds.top || y >= plane.bounds.bottom)
        return nullptr;
    return reinterpret_cast<uint16_t*>(plane.PixelAddress(x, y));
}

void put(KSImageBuffer* const planes[4], int colour, int x, int y, int value)
{
    if (colour < 0 || colour > 3)
        return;
    if (uint16_t* p = planeAt(*planes[colour], x, y))
        *p = uint16_t(value);
}

bool rowHolds(const CfaPattern& pattern, int y, int colour)
{
    const auto& row = pattern[size_t(positiveMod(y, int(pattern.size())))];
    return row[0] == colour || (row.size() > 1 && row[1] == colour);
}

} // namespace

void SplitCfaPlanesKernel(const KSImageBuffer& source, KSImageBuffer& plane0, KSImageBuffer& plane1,
                          KSImageBuffer& plane2, KSImageBuffer& plane3, const CfaPattern& pattern)
{
    if (source.sampleBytes != 2 || !isSquare(pattern))
        return;
    KSImageBuffer* const planes[4] = {&plane0, &plane1, &plane2, &plane3};
    for (KSImageBuffer* p : planes)
        if (p->sampleBytes != 2)
            return;
    const int n = int(pattern.size());
    const IntRect& b = source.bounds;
    const int w = b.Width();
    const View16 v(source);
    for (int y = b.top; y < b.bottom; ++y) {
        const auto& row = pattern[size_t(positiveMod(y, n))];
        const auto raw = [&](int j) { return int(v.at(b.left + j, y)[0]); };
        for (int j = 0; j < w; ++j)
            put(planes, row[size_t(j % n)], b.left + j, y, raw(j));
        for (int j = 0; j + 2 < w; ++j)
            put(planes, row[size_t(j % n)], b.left + j + 1, y, (raw(j) + raw(j + 2)) >> 1);
        if (w >= 2) {
            put(planes, row[size_t(1 % n)], b.left, y, raw(1));
            put(planes, row[size_t((w - 2) % n)], b.left + w - 1, y, raw(w - 2));
        }
    }
}

void FillPlaneRowsKernel(KSImageBuffer& plane, const CfaPattern& pattern, int colour)
{
    if (plane.sampleBytes != 2 || !isSquare(pattern))
        return;
    const IntRect& b = plane.bounds;
    const int w = b.Width();
    if (w < 3 || b.Height() < 1)
        return;
    const auto px = [&](int x, int y) { return reinterpret_cast<uint16_t*>(plane.PixelAddress(x, y)); };
    for (int y = b.top; y <= b.bottom - 3; ++y)
        if (rowHolds(pattern, y, colour))
            for (int x = b.left; x < b.right; ++x)
                *px(x, y + 1) = uint16_t((*px(x, y) + *px(x, y + 2)) >> 1);
    if (b.Height() >= 2) {
        if (!rowHolds(pattern, b.top, colour))
            for (int x = b.left; x < b.right; ++x)
                *px(x, b.top) = *px(x, b.top + 1);
        if (!rowHolds(pattern, b.bottom - 1, colour))
            for (int x = b.left; x < b.right; ++x)
                *px(x, b.bottom - 1) = *px(x, b.bottom - 2);
    }
    for (int y = b.top; y < b.bottom; ++y) {
        *px(b.left, y) = *px(b.left + 1, y);
        *px(b.right - 2, y) = *px(b.right - 3, y);
        *px(b.right - 1, y) = *px(b.right - 3, y);
    }
}

void InvertToneTable(const std::vector<int32_t>& table, std::vector<int32_t>& inverse, int count)
{
    if (count < 1 || table.size() < size_t(count))
        return;
    inverse.resize(size_t(count));
    const float b = float(count - 1);
    if (count < 2) {
        inverse[0] = 0;
        return;
    }
    const auto f = [&](double x) {
        const double p = x * b;
        const auto lo = size_t(std::floor(p));
        const auto hi = size_t(std::ceil(p));
        if (lo == hi)
            return table[lo] / double(b);
        return (table[lo] + (p - double(lo)) * (table[hi] - table[lo])) / double(b);
    };
    for (int i = 0; i < count; ++i) {
        const double t = i / double(b);
        double x0 = 0.0, y0 = table[0] / double(b);
        double x1 = 1.0, y1 = table[size_t(count - 1)] / double(b);
        for (int step = 0; step < 30; ++step) {
            if (std::fabs(y1 - y0) < 1e-10)
                break;
            const double x2 = x1 + (x1 - x0) * (t - y1) / (y1 - y0);
            x0 = x1;
            y0 = y1;
            x1 = std::min(1.0, std::max(0.0, x2));
            y1 = f(x1);
        }
        inverse[size_t(i)] = int32_t(std::floor(x1 * double(b)));
    }
}
