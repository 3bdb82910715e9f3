#include "GenFilter/filters/SpotFixBlend.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr float kMaskScale = 1.0f / 32768.0f;

// Bilinear sample of channel c at (X0 + fx, Y0 + fy); reads the pixel at floor + 1 even
// when its weight is 0.
inline float bilinear(const Image<float>& s, int x0, int y0, float fx, float fy, int c)
{
    const float s00 = s.PixelPtr(x0, y0)[c], s10 = s.PixelPtr(x0 + 1, y0)[c];
    const float s01 = s.PixelPtr(x0, y0 + 1)[c], s11 = s.PixelPtr(x0 + 1, y0 + 1)[c];
    return (s11 * fx + s01 * (1.0f - fx)) * fy + (s10 * fx + s00 * (1.0f - fx)) * (1.0f - fy);
}

// Shepard sums of one pixel over the whole ring, in list order.
template <int C> inline void ringSums(const BoundaryData* ring, size_t count, int x, int y, float& w, float* n)
{
    w = 0.0f;
    for (int c = 0; c < C; ++c)
        n[c] = 0.0f;
    for (size_t k = 0; k < count; ++k) {
        const float dx = float(x - ring[k].x), dy = float(y - ring[k].y);
        const float e = std::sqrt(dx * dx + dy * dy) + 0.1f;
        const float wk = 1.0f / (e * e * e);
        w += wk;
        for (int c = 0; c < C; ++c)
            n[c] += wk * ring[k].difference[c];
    }
}

// The same sums for the four pixels x .. x + 3 of a row, one per lane. Each lane takes the
// steps of the single pixel in the same order, and SSE square root and division round as the
// scalar ones do, so every lane's sums are bit for bit those of ringSums.
template <int C> inline void ringSums4(const BoundaryData* ring, size_t count, int x, int y, float* w, float (*n)[4])
{
    const __m128i xs = _mm_setr_epi32(x, x + 1, x + 2, x + 3);
    const __m128i ys = _mm_set1_epi32(y);
    const __m128 tenth = _mm_set1_ps(0.1f), one = _mm_set1_ps(1.0f);
    __m128 sw = _mm_setzero_ps();
    __m128 sn[C];
    for (int c = 0; c < C; ++c)
        sn[c] = _mm_setzero_ps();
    for (size_t k = 0; k < count; ++k) {
        const __m128 dx = _mm_cvtepi32_ps(_mm_sub_epi32(xs, _mm_set1_epi32(ring[k].x)));
        const __m128 dy = _mm_cvtepi32_ps(_mm_sub_epi32(ys, _mm_set1_epi32(ring[k].y)));
        const __m128 e = _mm_add_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy))), tenth);
        const __m128 wk = _mm_div_ps(one, _mm_mul_ps(_mm_mul_ps(e, e), e));
        sw = _mm_add_ps(sw, wk);
        for (int c = 0; c < C; ++c)
            sn[c] = _mm_add_ps(sn[c], _mm_mul_ps(wk, _mm_set1_ps(ring[k].difference[c])));
    }
    _mm_storeu_ps(w, sw);
    for (int c = 0; c < C; ++c)
        _mm_storeu_ps(n[c], sn[c]);
}

template <int C>
void membraneRows(const Image<float>& source, Vector2<float> offset, const SingleChannelImage<uint16_t>& mask,
                  const BoundaryList& list, Image<float>& target, const IntRect& rect, AbortTester* abort)
{
    const BoundaryData* ring = list.data();
    const size_t count = list.size();
    for (int y = rect.top; y < rect.bottom; ++y) {
        if (abort)
            abort->CheckAbort();
        const float sxf = float(rect.left) + offset.x, syf = float(y) + offset.y;
        const float fx0 = std::floor(sxf), fy0 = std::floor(syf);
        const float fx = sxf - fx0, fy = syf - fy0;
        const int x0 = int(fx0), y0 = int(fy0);
        const uint16_t* mrow = mask.SamplePtr(rect.left, y);
        auto finish = [&](int x, float w, const float* n) {
            float* t = target.PixelPtr(x, y);
            const float inverse = 1.0f / w;
            const float weight = float(mrow[x - rect.left]) * kMaskScale;
            const int sx = x0 + (x - rect.left);
            for (int c = 0; c < C; ++c) {
                const float s = bilinear(source, sx, y0, fx, fy, c);
                t[c] = (s + n[c] * inverse - t[c]) * weight + t[c];
            }
        };
        int x = rect.left;
        for (; x + 4 <= rect.right; x += 4) {
            const uint16_t* m = mrow + (x - rect.left);
            if ((m[0] | m[1] | m[2] | m[3]) == 0)
                continue; // outside the spot: left as it is
            float w[4], n[C][4];
            ringSums4<C>(ring, count, x, y, w, n);
            for (int lane = 0; lane < 4; ++lane) {
                if (m[lane] == 0)
                    continue;
                float nl[C];
                for (int c = 0; c < C; ++c)
                    nl[c] = n[c][lane];
                finish(x + lane, w[lane], nl);
            }
        }
        for (; x < rect.right; ++x) {
            if (mrow[x - rect.left] == 0)
                continue;
            float w, n[C];
            ringSums<C>(ring, count, x, y, w, n);
            finish(x, w, n);
        }
    }
}

} // namespace

void FindOutsideBoundary(const SingleChannelImage<uint16_t>& mask, const IntRect& rect, BoundaryList& list)
{
    list.clear();
    const IntRect& mb = mask.bounds;
    if (mb.Width() < 2 || mb.Height() < 2 || rect.IsEmpty())
        return;
    auto visit = [&](int y) {
        const int up = y > mb.top ? -1 : 0, down = y < mb.bottom - 1 ? 1 : 0;
        for (int x = rect.left; x < rect.right; ++x) {
            if (*mask.SamplePtr(x, y) != 0)
                continue;
            const int left = x > rect.left ? -1 : 0, right = x < rect.right - 1 ? 1 : 0;
            bool touches = false;
            for (int dy = up; dy <= down && !touches; ++dy) {
                const uint16_t* row = mask.SamplePtr(x, y + dy);
                for (int dx = left; dx <= right; ++dx) {
                    if (row[dx] != 0) {
                        touches = true;
                        break;
                    }
                }
            }
            if (touches) {
                BoundaryData b;
                b.x = x;
                b.y = y;
                list.push_back(b);
            }
        }
    };
    int y = rect.top;
    if (rect.top == mb.top) {
        visit(mb.top);
        y = mb.top + 1;
    }
    for (const int end = std::min(rect.bottom, mb.bottom - 1); y < end; ++y)
        visit(y);
    if (rect.bottom == mb.bottom)
        visit(mb.bottom - 1);
}

void ComputeBoundaryDifferences(const Image<float>& source, Vector2<float> offset, const Image<float>& target,
                                BoundaryList& list)
{
    const int channels = std::min(source.organization.channelCount, 4);
    for (BoundaryData& b : list) {
        const float sx = float(b.x) + offset.x, sy = float(b.y) + offset.y;
        const float fx0 = std::floor(sx), fy0 = std::floor(sy);
        const float fx = sx - fx0, fy = sy - fy0;
        const float* t = target.PixelPtr(b.x, b.y);
        for (int c = 0; c < channels; ++c)
            b.difference[c] = t[c] - bilinear(source, int(fx0), int(fy0), fx, fy, c);
    }
}

void FindBoundaryAndDifferences(const Image<float>& source, Vector2<float> sourcePosition,
                                const SingleChannelImage<uint16_t>& mask, const Image<float>& target,
                                BoundaryList& list)
{
    const IntRect rect = mask.bounds.Intersection(target.bounds);
    FindOutsideBoundary(mask, rect, list);
    const Vector2<float> offset(sourcePosition.x - float(mask.bounds.left), sourcePosition.y - float(mask.bounds.top));
    ComputeBoundaryDifferences(source, offset, target, list);
}

void ApplyMembrane(const Image<float>& source, Vector2<float> sourcePosition, const SingleChannelImage<uint16_t>& mask,
                   const BoundaryList& list, Image<float>& target, AbortTester* abort)
{
    const IntRect rect = mask.bounds.Intersection(target.bounds);
    if (rect.IsEmpty() || list.empty())
        return;
    const Vector2<float> offset(sourcePosition.x - float(mask.bounds.left), sourcePosition.y - float(mask.bounds.top));
    switch (source.organization.channelCount) {
    case 1: membraneRows<1>(source, offset, mask, list, target, rect, abort); break;
    case 2: membraneRows<2>(source, offset, mask, list, target, rect, abort); break;
    case 3: membraneRows<3>(source, offset, mask, list, target, rect, abort); break;
    case 4: membraneRows<4>(source, offset, mask, list, target, rect, abort); break;
    default: break;
    }
}

void HealWithShepardsMethod(const Image<float>& source, Vector2<float> sourcePosition,
                            const SingleChannelImage<uint16_t>& mask, Image<float>& target, AbortTester* abort)
{
    if (std::floor(sourcePosition.x + 0.5f) == float(mask.bounds.left)
        && std::floor(sourcePosition.y + 0.5f) == float(mask.bounds.top))
        return;
    BoundaryList list;
    FindBoundaryAndDifferences(source, sourcePosition, mask, target, list);
    if (list.empty())
        return;
    if (abort)
        abort->CheckAbort();
    ApplyMembrane(source, sourcePosition, mask, list, target, abort);
}
