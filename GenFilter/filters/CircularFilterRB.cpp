#include "GenFilter/filters/CircularFilterRB.h"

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
    // Column sums accumulate cell by cell in table order, as a per-column loop would.
    const float* b = block_.get();
    float* out = outputRow_;
    std::fill(out, out + width_, 0.0f);
    for (int k = 0; k < offsetCount_; ++k) {
        const float* s = b + offsets_[size_t(k)];
        for (int i = 0; i < width_; ++i)
            out[i] += s[i];
    }
    const float n = float(offsetCount_);
    for (int i = 0; i < width_; ++i)
        out[i] /= n;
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
    float* out = outputRow_;
    std::fill(out, out + width_, 1e30f);
    for (int k = 0; k < offsetCount_; ++k) {
        const float* s = b + offsets_[size_t(k)];
        for (int i = 0; i < width_; ++i)
            out[i] = s[i] < out[i] ? s[i] : out[i];
    }
    return true;
}

bool MaximumFilterRB::filterRow()
{
    if (!beginRow())
        return false;
    const float* b = block_.get();
    float* out = outputRow_;
    std::fill(out, out + width_, -1e30f);
    for (int k = 0; k < offsetCount_; ++k) {
        const float* s = b + offsets_[size_t(k)];
        for (int i = 0; i < width_; ++i)
            out[i] = s[i] > out[i] ? s[i] : out[i];
    }
    return true;
}

void VarianceFilterRB::variances()
{
    const float* b = block_.get();
    float* s1 = outputRow_;
    squares_.assign(size_t(width_), 0.0f);
    float* s2 = squares_.data();
    std::fill(s1, s1 + width_, 0.0f);
    for (int k = 0; k < offsetCount_; ++k) {
        const float* s = b + offsets_[size_t(k)];
        for (int i = 0; i < width_; ++i) {
            s1[i] += s[i];
            s2[i] += s[i] * s[i];
        }
    }
    const float n = float(offsetCount_);
    for (int i = 0; i < width_; ++i) {
        const float mean = s1[i] / n;
        s1[i] = s2[i] / n - mean * mean;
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
