#include <emmintrin.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>

#include "Rendering/Halide/ColorLutFrame.h"
#include "Rendering/Halide/ColorLutKernels.h"
#include "Rendering/Halide/ColorLutTransform.h"
#include "platform/ipp/IppPrimitives.h"

namespace ColorLutKernels {
namespace {

// Each row is 3w values plus spare floats, so that four-float loads and stores at the last
// pixel stay inside the allocation.
constexpr size_t kSpare = 8;

struct Scratch
{
    explicit Scratch(int w)
        : width(w), len(3 * size_t(w) + kSpare), work(new float[len]()), input(new float[len]()),
          fraction(new float[len]()), index(new uint16_t[len]())
    {}
    int width;
    size_t len;
    std::unique_ptr<float[]> work;
    std::unique_ptr<float[]> input;
    std::unique_ptr<float[]> fraction;
    std::unique_ptr<uint16_t[]> index;
};

// Position of value c of pixel k in a row of w pixels.
inline size_t slot(bool planar, int w, int k, int c)
{
    return planar ? size_t(c) * size_t(w) + size_t(k) : 3 * size_t(k) + size_t(c);
}

template <typename S>
void loadRow(const unsigned char* first, int pixelBytes, const ImageSide& side, int w, bool planar, float* work,
             float* input)
{
    const bool grey = side.colours == 1;
    for (int k = 0; k < w; ++k) {
        const S* px = reinterpret_cast<const S*>(first + ptrdiff_t(k) * pixelBytes) + side.colourAt;
        for (int c = 0; c < 3; ++c) {
            const float v = float(px[grey ? 0 : c]);
            const size_t at = slot(planar, w, k, c);
            work[at] = v;
            input[at] = v;
        }
    }
}

void loadSourceRow(const KSImageBuffer& src, const Frame& fr, int y, bool planar, Scratch& s)
{
    const unsigned char* first = src.PixelAddress(fr.overlap.left, y);
    if (src.sampleBytes == 2)
        loadRow<uint16_t>(first, src.pixelBytes, fr.src, s.width, planar, s.work.get(), s.input.get());
    else
        loadRow<float>(first, src.pixelBytes, fr.src, s.width, planar, s.work.get(), s.input.get());
}

// Limited to 0..top before truncation; NaN becomes 0.
inline float toRange(float v, float top)
{
    return v > 0.0f ? (v < top ? v : top) : 0.0f;
}

template <typename D, typename S>
void storeRowAs(unsigned char* first, int dstPixelBytes, const ImageSide& ds, const unsigned char* srcFirst,
                int srcPixelBytes, const ImageSide& ss, const float* work, int w, bool planar)
{
    constexpr bool integer = !std::is_same<D, float>::value;
    const float ratio = ds.max / ss.max;
    const bool grey = ss.colours == 1;
    const bool alpha = ss.alpha && ds.alpha;
    const float top = integer ? std::min(ds.max, float(std::numeric_limits<D>::max())) : ds.max;
    for (int k = 0; k < w; ++k) {
        D* dp = reinterpret_cast<D*>(first + ptrdiff_t(k) * dstPixelBytes);
        const S* sp = reinterpret_cast<const S*>(srcFirst + ptrdiff_t(k) * srcPixelBytes);
        // Read before the pixel is written: in place they share memory.
        const float a = alpha ? float(sp[ss.alphaAt]) * ratio : 0.0f;
        float v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = work[slot(planar, w, k, c)];
        const int count = grey ? 1 : 3;
        if (grey)
            v[0] = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
        for (int c = 0; c < count; ++c) {
            const float out = v[c] * ratio;
            dp[ds.colourAt + c] = integer ? D(toRange(out, top)) : D(out);
        }
        if (alpha)
            dp[ds.alphaAt] = integer ? D(toRange(a, top)) : D(a);
    }
}

template <typename S>
void storeRowFrom(const KSImageBuffer& src, KSImageBuffer& dst, const Frame& fr, int y, const float* work, int w,
                  bool planar)
{
    unsigned char* first = dst.PixelAddress(fr.overlap.left, y);
    const unsigned char* srcFirst = src.PixelAddress(fr.overlap.left, y);
    switch (dst.sampleBytes) {
    case 1:
        storeRowAs<uint8_t, S>(first, dst.pixelBytes, fr.dst, srcFirst, src.pixelBytes, fr.src, work, w, planar);
        break;
    case 2:
        storeRowAs<uint16_t, S>(first, dst.pixelBytes, fr.dst, srcFirst, src.pixelBytes, fr.src, work, w, planar);
        break;
    default:
        storeRowAs<float, S>(first, dst.pixelBytes, fr.dst, srcFirst, src.pixelBytes, fr.src, work, w, planar);
        break;
    }
}

void storeRow(const KSImageBuffer& src, KSImageBuffer& dst, const Frame& fr, int y, const float* work, int w,
              bool planar)
{
    if (src.sampleBytes == 2)
        storeRowFrom<uint16_t>(src, dst, fr, y, work, w, planar);
    else
        storeRowFrom<float>(src, dst, fr, y, work, w, planar);
}

// Table position factors of the cube-file mapping, per channel.
struct Factors
{
    float scale[3];
    float offset[3];
    float top; // the highest position: N - 1 - 0.00001
};

Factors factorsFor(const ColorLutTransform& lut, float max)
{
    Factors f;
    const float last = float(lut.lutSize - 1);
    for (int c = 0; c < 3; ++c) {
        const float range = lut.domainMax[c] - lut.domainMin[c];
        f.scale[c] = last / (range * max);
        f.offset[c] = -(lut.domainMin[c] * last / range);
    }
    f.top = float(double(lut.lutSize - 1) - 0.00001);
    return f;
}

void scaleRow(float* work, int w, bool planar, const Factors& f)
{
    if (planar) {
        for (int c = 0; c < 3; ++c) {
            float* seg = work + size_t(c) * size_t(w);
            const float a = f.scale[c];
            const float b = f.offset[c];
            for (int k = 0; k < w; ++k)
                seg[k] = seg[k] * a + b;
        }
    } else {
        const size_t n = 3 * size_t(w);
        const float a = f.scale[0];
        const float b = f.offset[0];
        for (size_t e = 0; e < n; ++e)
            work[e] = work[e] * a + b;
    }
}

// Clamps and splits every position. Float rounding can bring the top of a long 1-D table to
// N - 1 itself, so the index is held to N - 2 and the fraction taken from there.
void splitRow(const float* work, size_t n, float top, unsigned entries, uint16_t* index, float* fraction)
{
    for (size_t e = 0; e < n; ++e) {
        const float p = limitPosition(work[e], top);
        unsigned i;
        splitPosition(p, entries, i, fraction[e]);
        index[e] = uint16_t(i);
    }
}

// At full opacity the sample has no weight, also when it is NaN or infinite.
void mixRow(float* work, const float* input, size_t n, float gain, float keep)
{
    if (keep == 0.0f) {
        for (size_t e = 0; e < n; ++e)
            work[e] = work[e] * gain;
        return;
    }
    for (size_t e = 0; e < n; ++e)
        work[e] = work[e] * gain + input[e] * keep;
}

void interpolateRow1D(const ColorLutTransform& lut, float* work, const uint16_t* index, const float* fraction, int w)
{
    const float* t = lut.lutTable.get();
    const size_t s = lut.entryStride;
    for (int c = 0; c < 3; ++c) {
        const size_t off = size_t(c) * size_t(w);
        for (int k = 0; k < w; ++k) {
            const float f = fraction[off + size_t(k)];
            const float* e = t + size_t(index[off + size_t(k)]) * s + size_t(c);
            work[off + size_t(k)] = f * e[s] + (1.0f - f) * e[0];
        }
    }
}

struct Cell
{
    size_t offsets[8];
};

Cell cubeVertexOffsets(const ColorLutTransform& lut)
{
    const size_t s = lut.entryStride;
    const size_t r = lut.rowStride;
    const size_t p = lut.planeStride;
    return Cell{{0, s, r, s + r, p, s + p, r + p, s + r + p}};
}

template <bool Tetrahedral>
void interpolateRowScalar(const ColorLutTransform& lut, float* work, const uint16_t* index, const float* fraction,
                          int w, const Cell& cell, bool planar)
{
    const float* t = lut.lutTable.get();
    for (int k = 0; k < w; ++k) {
        const size_t ar = slot(planar, w, k, 0);
        const size_t ag = slot(planar, w, k, 1);
        const size_t ab = slot(planar, w, k, 2);
        const float* base = t + size_t(index[ar]) * lut.entryStride + size_t(index[ag]) * lut.rowStride
            + size_t(index[ab]) * lut.planeStride;
        const float* corners[8];
        for (int v = 0; v < 8; ++v)
            corners[v] = base + cell.offsets[v];
        float r[3];
        if (Tetrahedral)
            tetrahedralWeights(corners, fraction[ar], fraction[ag], fraction[ab], r);
        else
            trilinearWeights(corners, fraction[ar], fraction[ag], fraction[ab], r);
        work[ar] = r[0];
        work[ag] = r[1];
        work[ab] = r[2];
    }
}

// The tetrahedral rows by case code 4 [fy < fx] + 2 [fz < fx] + [fz < fy]: corner A, corner B
// and which fraction (0 x, 1 y, 2 z) weighs each step. Codes 2 and 5 cannot occur with numbers;
// NaN fractions give code 0.
struct Tetra
{
    int a, b, w1, w2, w3;
};
constexpr Tetra kTetra[8] = {
    {4, 6, 2, 1, 0}, // 0: fz >= fy >= fx
    {2, 6, 1, 2, 0}, // 1: fy > fz >= fx
    {4, 6, 2, 1, 0}, // 2: unreachable
    {2, 3, 1, 0, 2}, // 3: fy >= fx > fz
    {4, 5, 2, 0, 1}, // 4: fz >= fx > fy
    {4, 6, 2, 1, 0}, // 5: unreachable
    {1, 5, 0, 2, 1}, // 6: fx > fz >= fy
    {1, 3, 0, 1, 2}, // 7: fx > fy > fz
};

void interpolateRowTetrahedralVector(const ColorLutTransform& lut, float* work, const uint16_t* index,
                                     const float* fraction, int w, const Cell& cell, bool planar)
{
    const float* t = lut.lutTable.get();
    for (int k = 0; k < w; ++k) {
        const size_t ar = slot(planar, w, k, 0);
        const size_t ag = slot(planar, w, k, 1);
        const size_t ab = slot(planar, w, k, 2);
        const float f[3] = {fraction[ar], fraction[ag], fraction[ab]};
        const float* base = t + size_t(index[ar]) * lut.entryStride + size_t(index[ag]) * lut.rowStride
            + size_t(index[ab]) * lut.planeStride;
        const int code = 4 * (f[1] < f[0]) + 2 * (f[2] < f[0]) + (f[2] < f[1]);
        const Tetra& row = kTetra[code];
        // Four floats per corner: the entry's three and the next one (or the table's slack).
        const __m128 c0 = _mm_loadu_ps(base);
        const __m128 ca = _mm_loadu_ps(base + cell.offsets[row.a]);
        const __m128 cb = _mm_loadu_ps(base + cell.offsets[row.b]);
        const __m128 c7 = _mm_loadu_ps(base + cell.offsets[7]);
        __m128 r = _mm_add_ps(c0, _mm_mul_ps(_mm_set1_ps(f[row.w1]), _mm_sub_ps(ca, c0)));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(f[row.w2]), _mm_sub_ps(cb, ca)));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(f[row.w3]), _mm_sub_ps(c7, cb)));
        if (planar) {
            float out[4];
            _mm_storeu_ps(out, r);
            work[ar] = out[0];
            work[ag] = out[1];
            work[ab] = out[2];
        } else {
            // The fourth float lands on the next pixel's first value, not yet needed there (its
            // position is already in the index and fraction rows), or on the spare floats.
            _mm_storeu_ps(work + ar, r);
        }
    }
}

// Planar rows when the channels' domains differ, so each segment gets its own factors.
bool needsPlanar(const ColorLutTransform& lut)
{
    const float range0 = lut.domainMax[0] - lut.domainMin[0];
    for (int c = 1; c < 3; ++c) {
        if (lut.domainMin[c] != lut.domainMin[0] || lut.domainMax[c] - lut.domainMin[c] != range0)
            return true;
    }
    return false;
}

enum class RowKind
{
    OneD,
    ThreeD,
    ThreeDIpp
};

bool runRows(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst, RowKind kind, bool tetrahedral)
{
    Frame fr;
    if (!acceptImages(src, dst, kDepth16 | kDepthFloat, kDepth8 | kDepth16 | kDepthFloat, fr))
        return false;
    if (fr.overlap.IsEmpty())
        return true;
    const int w = fr.overlap.Width();
    const size_t n = 3 * size_t(w);
    const bool planar = kind == RowKind::OneD || needsPlanar(lut);
    const Factors factors = factorsFor(lut, fr.src.max);
    const Cell cell = cubeVertexOffsets(lut);
    const float gain = lut.opacity * fr.src.max;
    const float keep = 1.0f - lut.opacity;
    Scratch s(w);
    float* work = s.work.get();
    float* input = s.input.get();
    float* fraction = s.fraction.get();
    uint16_t* index = s.index.get();
    IppStatus status = ippStsNoErr;
    for (int y = fr.overlap.top; y < fr.overlap.bottom; ++y) {
        loadSourceRow(src, fr, y, planar, s);
        if (kind != RowKind::ThreeDIpp) {
            scaleRow(work, w, planar, factors);
            splitRow(work, n, factors.top, lut.lutSize, index, fraction);
            if (kind == RowKind::OneD)
                interpolateRow1D(lut, work, index, fraction, w);
            else if (tetrahedral)
                interpolateRowScalar<true>(lut, work, index, fraction, w, cell, planar);
            else
                interpolateRowScalar<false>(lut, work, index, fraction, w, cell, planar);
            mixRow(work, input, n, gain, keep);
        } else {
            const int len = int(n);
            if (planar) {
                for (int c = 0; c < 3; ++c) {
                    status |= ippsMulC_32f_I(factors.scale[c], work + size_t(c) * size_t(w), w);
                    status |= ippsAddC_32f_I(factors.offset[c], work + size_t(c) * size_t(w), w);
                }
            } else {
                status |= ippsMulC_32f_I(factors.scale[0], work, len);
                status |= ippsAddC_32f_I(factors.offset[0], work, len);
            }
            status |= ippsThreshold_LT_32f_I(work, len, 0.0f);
            status |= ippsThreshold_GT_32f_I(work, len, factors.top);
            // NaN positions convert to index 0; 3-D tables are short enough that the top
            // position truncates to N - 2.
            status |= ippsConvert_32f16u_Sfs(work, index, len, ippRndZero, 0);
            status |= ippsConvert_16u32f(index, fraction, len);
            status |= ippsSub_32f(fraction, work, fraction, len);
            if (tetrahedral)
                interpolateRowTetrahedralVector(lut, work, index, fraction, w, cell, planar);
            else
                interpolateRowScalar<false>(lut, work, index, fraction, w, cell, planar);
            status |= ippsMulC_32f_I(gain, work, len);
            if (keep != 0.0f) {
                status |= ippsMulC_32f_I(keep, input, len);
                status |= ippsAdd_32f(work, input, work, len);
            }
            // The arguments are ours and always valid; a failure would be a fault here.
            if (status != ippStsNoErr)
                return false;
        }
        storeRow(src, dst, fr, y, work, w, planar);
    }
    return true;
}

} // namespace

bool apply1DRows(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst)
{
    return runRows(lut, src, dst, RowKind::OneD, false);
}

bool apply3DRows(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst, bool tetrahedral)
{
    return runRows(lut, src, dst, RowKind::ThreeD, tetrahedral);
}

bool apply3DRowsIpp(const ColorLutTransform& lut, const KSImageBuffer& src, KSImageBuffer& dst, bool tetrahedral)
{
    return runRows(lut, src, dst, RowKind::ThreeDIpp, tetrahedral);
}

} // namespace ColorLutKernels
