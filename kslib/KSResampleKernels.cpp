#include "kslib/KSResampleKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace KSImageUtils {
namespace resample {

namespace {

// Float to int for window positions; far-off values are held well inside int.
inline int FloatToInt(float v)
{
    if (!(v > -1.0e9f))
        return -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    return int(v);
}

} // namespace

int LanczosWindowStart(float t, int taps, int start, int end)
{
    const int u = FloatToInt(std::ceil(t - float(taps / 2)));
    const int s0 = u < start ? start : std::min(u, end - taps);
    return std::max(s0, start);
}

void LanczosWeightRows(float* weights, ptrdiff_t rowStride, int count, float t0, float step, int taps, int start,
                       int end, const float* table)
{
    const float h = float(taps / 2);
    const int extent = end - start;
    float t = t0;
    for (int k = 0; k < count; ++k, t += step) {
        float* row = weights + k * rowStride;
        std::fill(row, row + std::max(taps, 0), 0.0f);
        if (taps > 0 && extent > 0) {
            const int u = FloatToInt(std::ceil(t - h));
            const int s0 = LanczosWindowStart(t, taps, start, end);
            // A window wholly past the end folds back about the last sample; one that
            // only straddles the end drops its taps beyond it.
            const bool pastEnd = u >= end;
            const int last = pastEnd ? u + taps : u + taps - 1;
            for (int j = u; j <= last; ++j) {
                const float d = std::fabs(t - float(j));
                if (!(d < h))
                    continue;
                int index = int(std::floor(d * 8191.0f / h + 0.5f));
                index = std::min(index, 8191);
                int column;
                if (j < start)
                    column = 2 * start - j;
                else if (j < end)
                    column = j;
                else if (pastEnd)
                    column = 2 * end - 1 - j;
                else
                    continue;
                // Only a source narrower than the window needs this: the folded tap
                // would land past the far edge.
                if (taps > extent)
                    column = std::min(std::max(column, start), end - 1);
                const int slot = column - s0;
                if (slot < 0 || slot >= taps)
                    continue;
                row[slot] += table[index];
            }
        }
        float sum = 0.0f;
        for (int n = 0; n < taps; ++n)
            sum += row[n];
        if (sum != 0.0f)
            for (int n = 0; n < taps; ++n)
                row[n] /= sum;
    }
}

void FilterRow(float* out, const float* in, int width, int channels, const int* offsets, const float* weights, int taps,
               int tapsRead)
{
    if (tapsRead <= 0) {
        std::fill(out, out + size_t(width) * size_t(channels), 0.0f);
        return;
    }
    if (channels == 3 || channels == 4) {
        // One four-wide vector per pixel; lane c adds its taps in the same order as the
        // scalar sum, so the results are bit for bit those of the scalar loop.
        for (int k = 0; k < width; ++k) {
            const float* p = in + offsets[k];
            const float* w = weights + ptrdiff_t(k) * taps;
            __m128 acc = _mm_setzero_ps();
            int n = 0;
            for (; n + 1 < tapsRead; n += 2) {
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(w[n])));
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(p + channels), _mm_set1_ps(w[n + 1])));
                p += 2 * channels;
            }
            if (n < tapsRead)
                acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(p), _mm_set1_ps(w[n])));
            float* o = out + ptrdiff_t(k) * channels;
            if (channels == 4 || k + 1 < width) {
                // The fourth lane of an RGB pixel is overwritten by the next pixel.
                _mm_storeu_ps(o, acc);
            } else {
                float lanes[4];
                _mm_storeu_ps(lanes, acc);
                o[0] = lanes[0];
                o[1] = lanes[1];
                o[2] = lanes[2];
            }
        }
        return;
    }
    for (int k = 0; k < width; ++k) {
        const float* p = in + offsets[k];
        const float* w = weights + ptrdiff_t(k) * taps;
        float* o = out + ptrdiff_t(k) * channels;
        for (int c = 0; c < channels; ++c) {
            float sum = 0.0f;
            for (int n = 0; n < tapsRead; ++n)
                sum += p[n * channels + c] * w[n];
            o[c] = sum;
        }
    }
}

void AccumulateRows(float* acc, const float* const* rows, const float* w, int taps, size_t n)
{
    if (taps <= 0) {
        std::fill(acc, acc + n, 0.0f);
        return;
    }
    const __m128 w0 = _mm_set1_ps(w[0]);
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(acc + i, _mm_mul_ps(_mm_loadu_ps(rows[0] + i), w0));
    for (; i < n; ++i)
        acc[i] = rows[0][i] * w[0];
    for (int t = 1; t < taps; ++t) {
        const float* r = rows[t];
        const float wt = w[t];
        const __m128 wv = _mm_set1_ps(wt);
        i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(acc + i, _mm_add_ps(_mm_loadu_ps(acc + i), _mm_mul_ps(_mm_loadu_ps(r + i), wv)));
        for (; i < n; ++i)
            acc[i] += r[i] * wt;
    }
}

template <> void RowToFloat<float>(float* out, const float* in, size_t n)
{
    std::memcpy(out, in, n * sizeof(float));
}

template <> void RowToFloat<unsigned short>(float* out, const unsigned short* in, size_t n)
{
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)));
        _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)));
    }
    for (; i < n; ++i)
        out[i] = float(in[i]);
}

template <> void RowToFloat<unsigned char>(float* out, const unsigned char* in, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = float(in[i]);
}

namespace {

inline int StoreInt(float v, float maxValue)
{
    if (v < 0.0f)
        return 0;
    if (v < maxValue)
        return int(double(v) + 0.5);
    return int(maxValue);
}

// Four floats to four ints by the StoreInt rule, in double precision.
inline __m128i StoreInt4(__m128 v, __m128d maxValue)
{
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d zero = _mm_setzero_pd();
    __m128d lo = _mm_add_pd(_mm_cvtps_pd(v), half);
    __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), half);
    // min takes its second operand for NaN: NaN becomes the maximum.
    lo = _mm_max_pd(_mm_min_pd(lo, maxValue), zero);
    hi = _mm_max_pd(_mm_min_pd(hi, maxValue), zero);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
}

} // namespace

template <> void StoreRow<unsigned short>(unsigned short* out, const float* in, size_t n, float maxValue)
{
    size_t i = 0;
    if (maxValue <= 65535.0f) {
        const __m128d maxV = _mm_set1_pd(double(maxValue));
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i flip = _mm_set1_epi16(short(0x8000));
        for (; i + 8 <= n; i += 8) {
            const __m128i a = _mm_sub_epi32(StoreInt4(_mm_loadu_ps(in + i), maxV), bias);
            const __m128i b = _mm_sub_epi32(StoreInt4(_mm_loadu_ps(in + i + 4), maxV), bias);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi32(a, b), flip));
        }
    }
    for (; i < n; ++i)
        out[i] = static_cast<unsigned short>(StoreInt(in[i], maxValue));
}

template <> void StoreRow<unsigned char>(unsigned char* out, const float* in, size_t n, float maxValue)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(StoreInt(in[i], std::min(maxValue, 255.0f)));
}

template <> void StoreRow<float>(float* out, const float* in, size_t n, float maxValue)
{
    for (size_t i = 0; i < n; ++i) {
        const float v = in[i];
        out[i] = v < 0.0f ? 0.0f : (v < maxValue ? v : maxValue);
    }
}

} // namespace resample
} // namespace KSImageUtils
