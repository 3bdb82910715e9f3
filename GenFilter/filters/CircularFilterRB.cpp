#include "GenFilter/filters/CircularFilterRB.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

bool CircularFilterRB::setDiameter(float d)
{
    const float diameter = d > 0.0f ? d : 0.0f; // negative and NaN as 0
    int n = int(std::trunc(std::min(diameter, 4096.0f)));
    if (n % 2 == 0)
        ++n;
    const int c = n / 2;
    const float r2 = (diameter * 0.5f) * (diameter * 0.5f);
    std::vector<float> disc(size_t(n) * size_t(n), 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (float((j - c) * (j - c) + (i - c) * (i - c)) <= r2)
                disc[size_t(i) * size_t(n) + size_t(j)] = 1.0f;
    if (!setKernel(disc.data(), n, n, false))
        return false;
    diameter_ = diameter;
    return true;
}

void CircularFilterRB::buildOffsets()
{
    if (!isAllocated() || kernel_.size() != size_t(rows_) * size_t(columns_))
        return;
    offsets_.resize(size_t(rows_) * size_t(columns_));
    size_t n = 0;
    for (int r = 0; r < rows_; ++r) {
        const ptrdiff_t start = ring_[size_t(r)] - block_.get();
        for (int c = 0; c < columns_; ++c)
            if (kernel_[size_t(r) * size_t(columns_) + size_t(c)] > 0.0f)
                offsets_[n++] = start + c;
    }
    offsetCount_ = int(n);
}

bool CircularFilterRB::beginRow()
{
    if (!isAllocated() || outputRow_ == nullptr || kernel_.size() != size_t(rows_) * size_t(columns_))
        return false;
    buildOffsets();
    return offsetCount_ > 0;
}

bool MeanFilterRB::filterRow()
{
    if (!beginRow())
        return false;
    // Each column sums its cells in table order, four columns at a time.
    const float* b = block_.get();
    const ptrdiff_t* o = offsets_.data();
    const int cells = offsetCount_;
    const float n = float(cells);
    float* out = outputRow_;
    int i = 0;
    for (; i + 4 <= width_; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < cells; ++k)
            sum = _mm_add_ps(sum, _mm_loadu_ps(b + o[k] + i));
        _mm_storeu_ps(out + i, _mm_div_ps(sum, _mm_set1_ps(n)));
    }
    for (; i < width_; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < cells; ++k)
            sum += b[o[k] + i];
        out[i] = sum / n;
    }
    return true;
}

bool MedianFilterRB::filterRow()
{
    if (!beginRow())
        return false;
    const float* b = block_.get();
    const size_t n = size_t(offsetCount_);
    scratch_.resize(n);
    for (int i = 0; i < width_; ++i) {
        for (size_t k = 0; k < n; ++k)
            scratch_[k] = b[offsets_[k] + i];
        std::nth_element(scratch_.begin(), scratch_.begin() + ptrdiff_t(n / 2), scratch_.end());
        outputRow_[i] = scratch_[n / 2];
    }
    return true;
}

bool MinimumFilterRB::filterRow()
{
    if (!beginRow())
        return false;
    const float* b = block_.get();
    const ptrdiff_t* o = offsets_.data();
    float* out = outputRow_;
    int i = 0;
    for (; i + 4 <= width_; i += 4) {
        __m128 m = _mm_set1_ps(1e30f);
        for (int k = 0; k < offsetCount_; ++k)
            m = _mm_min_ps(_mm_loadu_ps(b + o[k] + i), m); // v < m ? v : m
        _mm_storeu_ps(out + i, m);
    }
    for (; i < width_; ++i) {
        float m = 1e30f;
        for (int k = 0; k < offsetCount_; ++k)
            m = b[o[k] + i] < m ? b[o[k] + i] : m;
        out[i] = m;
    }
    return true;
}

bool MaximumFilterRB::filterRow()
{
    if (!beginRow())
        return false;
    const float* b = block_.get();
    const ptrdiff_t* o = offsets_.data();
    float* out = outputRow_;
    int i = 0;
    for (; i + 4 <= width_; i += 4) {
        __m128 m = _mm_set1_ps(-1e30f);
        for (int k = 0; k < offsetCount_; ++k)
            m = _mm_max_ps(_mm_loadu_ps(b + o[k] + i), m); // v > m ? v : m
        _mm_storeu_ps(out + i, m);
    }
    for (; i < width_; ++i) {
        float m = -1e30f;
        for (int k = 0; k < offsetCount_; ++k)
            m = b[o[k] + i] > m ? b[o[k] + i] : m;
        out[i] = m;
    }
    return true;
}

void VarianceFilterRB::variances()
{
    const float* b = block_.get();
    const ptrdiff_t* o = offsets_.data();
    const int cells = offsetCount_;
    const float n = float(cells);
    float* out = outputRow_;
    int i = 0;
    for (; i + 4 <= width_; i += 4) {
        __m128 s1 = _mm_setzero_ps();
        __m128 s2 = _mm_setzero_ps();
        for (int k = 0; k < cells; ++k) {
            const __m128 v = _mm_loadu_ps(b + o[k] + i);
            s1 = _mm_add_ps(s1, v);
            s2 = _mm_add_ps(s2, _mm_mul_ps(v, v));
        }
        const __m128 count = _mm_set1_ps(n);
        const __m128 mean = _mm_div_ps(s1, count);
        _mm_storeu_ps(out + i, _mm_sub_ps(_mm_div_ps(s2, count), _mm_mul_ps(mean, mean)));
    }
    for (; i < width_; ++i) {
        float s1 = 0.0f;
        float s2 = 0.0f;
        for (int k = 0; k < cells; ++k) {
            const float v = b[o[k] + i];
            s1 += v;
            s2 += v * v;
        }
        const float mean = s1 / n;
        out[i] = s2 / n - mean * mean;
    }
}

bool VarianceFilterRB::filterRow()
{
    if (!beginRow())
        return false;
    variances();
    return true;
}

bool StdevFilterRB::filterRow()
{
    if (!beginRow())
        return false;
    variances();
    for (int i = 0; i < width_; ++i)
        outputRow_[i] = std::sqrt(std::max(outputRow_[i], 0.0f));
    return true;
}
