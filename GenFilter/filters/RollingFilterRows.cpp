#include "GenFilter/filters/RollingFilterRows.h"

#include <emmintrin.h>

#include <limits>

namespace rollingrows {

void correlateRowScalar(const float* src, const float* weights, int taps, float* dst, int n)
{
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < taps; ++c)
            sum += src[i + c] * weights[c];
        dst[i] = sum;
    }
}

void correlateRow(const float* src, const float* weights, int taps, float* dst, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (int c = 0; c < taps; ++c)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(src + i + c), _mm_set1_ps(weights[c])));
        _mm_storeu_ps(dst + i, sum);
    }
    correlateRowScalar(src + i, weights, taps, dst + i, n - i);
}

void weightedRowSumScalar(const float* const* rows, int offset, const float* weights, int count, float* dst, int n)
{
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int r = 0; r < count; ++r)
            sum += rows[r][offset + i] * weights[r];
        dst[i] = sum;
    }
}

void weightedRowSum(const float* const* rows, int offset, const float* weights, int count, float* dst, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (int r = 0; r < count; ++r)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(rows[r] + offset + i), _mm_set1_ps(weights[r])));
        _mm_storeu_ps(dst + i, sum);
    }
    for (; i < n; ++i) {
        float sum = 0.0f;
        for (int r = 0; r < count; ++r)
            sum += rows[r][offset + i] * weights[r];
        dst[i] = sum;
    }
}

void weightedRowMaxScalar(const float* const* rows, const float* weights, int count, const float* centre, float* dst,
                          int n)
{
    const float none = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < n; ++i) {
        float m = none;
        for (int r = 0; r < count; ++r) {
            const float v = rows[r][i] * weights[r];
            m = v > m ? v : m;
        }
        dst[i] = m > centre[i] ? m : centre[i];
    }
}

void weightedRowMax(const float* const* rows, const float* weights, int count, const float* centre, float* dst, int n)
{
    const __m128 none = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 m = none;
        for (int r = 0; r < count; ++r)
            m = _mm_max_ps(_mm_mul_ps(_mm_loadu_ps(rows[r] + i), _mm_set1_ps(weights[r])), m);
        _mm_storeu_ps(dst + i, _mm_max_ps(m, _mm_loadu_ps(centre + i)));
    }
    const float scalarNone = -std::numeric_limits<float>::infinity();
    for (; i < n; ++i) {
        float m = scalarNone;
        for (int r = 0; r < count; ++r) {
            const float v = rows[r][i] * weights[r];
            m = v > m ? v : m;
        }
        dst[i] = m > centre[i] ? m : centre[i];
    }
}

} // namespace rollingrows
