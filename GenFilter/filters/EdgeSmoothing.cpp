#include "GenFilter/filters/EdgeSmoothing.h"

#include <cstdlib>
#include <vector>

#include "GenFilter/filters/RawKernelSupport.h"

using namespace rawkernel;

namespace {

bool usable(const KSImageBuffer& source, const KSImageBuffer& destination)
{
    return isRgb16(source) && isRgb16(destination) && source.bounds.EnclosedBy(destination.bounds);
}

template <typename L> std::vector<L> luminancePlane(const KSImageBuffer& source)
{
    const IntRect& b = source.bounds;
    const View16 v(source);
    std::vector<L> plane(size_t(b.Width()) * size_t(b.Height()));
    size_t i = 0;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x, ++i) {
            const uint16_t* p = v.at(x, y);
            plane[i] = L((3 * p[0] + 6 * p[1] + p[2]) / 10);
        }
    return plane;
}

// Edge measure at plane index i of a plane w wide.
template <typename L> int edgeMeasure(const L* l, ptrdiff_t i, ptrdiff_t w)
{
    const auto at = [&](int dy, int dx) { return int(l[i + dy * w + dx]); };
    const int gh
        = std::abs(at(-2, 1) - at(-2, -1)) + 2 * std::abs(at(0, 1) - at(0, -1)) + std::abs(at(2, 1) - at(2, -1));
    const int gv
        = std::abs(at(-1, -2) - at(1, -2)) + 2 * std::abs(at(-1, 0) - at(1, 0)) + std::abs(at(-1, 2) - at(1, 2));
    return gh > gv ? gh : gv;
}

int binomial(const uint16_t* p, ptrdiff_t rs, ptrdiff_t ps)
{
    return (4 * p[0] + 2 * (p[-ps] + p[ps] + p[-rs] + p[rs]) + p[-rs - ps] + p[-rs + ps] + p[rs - ps] + p[rs + ps])
        >> 4;
}

template <typename L, typename Blend>
void smooth(const KSImageBuffer& source, KSImageBuffer& destination, int threshold, int margin, Blend blend)
{
    const IntRect& b = source.bounds;
    if (b.Area() == 0 || !usable(source, destination))
        return;
    const std::vector<L> plane = luminancePlane<L>(source);
    destination.CopyFrom(b, source);
    const int g = margin < 2 ? 2 : margin;
    const View16 s(source);
    const View16 d(destination);
    const ptrdiff_t w = b.Width();
    for (int y = b.top + g; y < b.bottom - g; ++y)
        for (int x = b.left + g; x < b.right - g; ++x) {
            const ptrdiff_t i = ptrdiff_t(y - b.top) * w + (x - b.left);
            const int e = edgeMeasure(plane.data(), i, w);
            if (e <= threshold)
                continue;
            const uint16_t* p = s.at(x, y);
            uint16_t* out = d.at(x, y);
            for (int k = 0; k < 3; ++k)
                blend(x, y, k, e, p + k, s.rowStride, s.pixelStride, out);
        }
}

} // namespace

void EdgeSmoothingKernel(const KSImageBuffer& source, KSImageBuffer& destination, int threshold, int margin)
{
    smooth<int32_t>(source, destination, threshold, margin,
                    [](int, int, int k, int e, const uint16_t* p, ptrdiff_t rs, ptrdiff_t ps, uint16_t* out) {
                        const float sum = float(binomial(p, rs, ps)) * float(e) + float(p[0]) * 1020.0f;
                        out[k] = uint16_t(clamp16(int64_t(sum / float(e + 1020))));
                    });
}

void CfaEdgeSmoothingKernel(const KSImageBuffer& source, KSImageBuffer& destination, const CfaPattern& pattern,
                            int threshold, int margin)
{
    if (!isSquare(pattern))
        return;
    smooth<uint16_t>(source, destination, threshold, margin,
                     [&](int x, int y, int k, int e, const uint16_t* p, ptrdiff_t rs, ptrdiff_t ps, uint16_t* out) {
                         if (colourAt(pattern, x, y) == k)
                             return;
                         // E reaches 4 x 65535, so E x S needs 64 bits.
                         const int64_t v = (int64_t(p[0]) * 1020 + int64_t(e) * binomial(p, rs, ps)) / (e + 1020);
                         out[k] = uint16_t(v);
                     });
}
