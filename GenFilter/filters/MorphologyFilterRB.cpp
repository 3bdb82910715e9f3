#include "GenFilter/filters/MorphologyFilterRB.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "GenFilter/filters/RollingFilterRows.h"

bool MorphologyFilterRB::setGaussianElement(float sigma)
{
    if (!(sigma > 0.0f)) {
        const float unit = 1.0f;
        if (!setKernel(&unit, 1, 1, false))
            return false;
        factor_.assign(1, 1.0f);
        sigma_ = 0.0f;
        return true;
    }
    int n = int(std::trunc(6.0f * sigma));
    if (n % 2 == 0)
        ++n;
    n = std::max(1, n);
    const int c = n / 2;
    const float twiceSquare = 2.0f * (sigma * sigma);
    std::vector<float> element(static_cast<size_t>(n) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float d = float((j - c) * (j - c) + (i - c) * (i - c));
            element[size_t(i) * size_t(n) + size_t(j)] = std::exp(-d / twiceSquare);
        }
    }
    std::vector<float> factor(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        factor[size_t(k)] = std::exp(-float((k - c) * (k - c)) / twiceSquare);
    if (!setKernel(element.data(), n, n, false))
        return false;
    factor_.swap(factor);
    sigma_ = sigma;
    return true;
}

DilationFilterRB::DilationFilterRB(float sigma)
{
    setGaussianElement(sigma);
}

bool DilationFilterRB::prime(int channel)
{
    rowMaxValid_ = false;
    return SpatialFilterRB::prime(channel);
}

void DilationFilterRB::rowPass(int slot)
{
    // Along one padded row, the largest factor weight that a positive sample puts on output
    // column i is the weight at the distance of the nearest positive sample within the
    // window's half width: the factor falls off symmetrically from its centre.
    const float* s = ring_[size_t(slot)];
    float* h = rowMax_.data() + size_t(physicalRow(slot)) * size_t(width_);
    const int half = columns_ / 2;
    const int padded = paddedLength();
    const float none = -std::numeric_limits<float>::infinity();
    constexpr int kFar = std::numeric_limits<int>::max() / 2;
    int last = -kFar;
    for (int p = 0; p < padded; ++p) {
        if (s[p] > 0.0f)
            last = p;
        if (p >= half && p < half + width_)
            nearest_[size_t(p - half)] = p - last;
    }
    int next = kFar;
    for (int p = padded - 1; p >= half; --p) {
        if (s[p] > 0.0f)
            next = p;
        if (p < half + width_) {
            const int d = std::min(nearest_[size_t(p - half)], next - p);
            h[p - half] = d <= half ? factor_[size_t(half + d)] : none;
        }
    }
}

bool DilationFilterRB::filterRow()
{
    if (!isAllocated() || outputRow_ == nullptr || int(factor_.size()) != rows_ || rows_ != columns_)
        return false;
    const size_t cells = size_t(rows_) * size_t(width_);
    if (rowMaxGeneration_ != generation() || rowMax_.size() != cells) {
        rowMax_.assign(cells, 0.0f);
        slotRows_.assign(size_t(rows_), nullptr);
        nearest_.assign(size_t(width_), 0);
        rowMaxGeneration_ = generation();
        rowMaxValid_ = false;
    }
    // The first row of a pass has every slot new; after that only the newest slot is.
    if (!rowMaxValid_) {
        for (int slot = 0; slot < rows_; ++slot)
            rowPass(slot);
        rowMaxValid_ = true;
    } else {
        rowPass(current_);
    }
    for (int slot = 0; slot < rows_; ++slot)
        slotRows_[size_t(slot)] = rowMax_.data() + size_t(physicalRow(slot)) * size_t(width_);
    const float* centre = ring_[size_t(rows_ / 2)] + columns_ / 2;
    rollingrows::weightedRowMax(slotRows_.data(), factor_.data(), rows_, centre, outputRow_, width_);
    return true;
}

ErosionFilterRB::ErosionFilterRB(float sigma)
{
    setGaussianElement(sigma);
}

bool ErosionFilterRB::filterRow()
{
    if (!isAllocated() || outputRow_ == nullptr || kernel_.size() != size_t(rows_) * size_t(columns_))
        return false;
    float* out = outputRow_;
    std::fill(out, out + width_, 1e30f);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const float w = kernel_[size_t(r) * size_t(columns_) + size_t(c)];
            const float* s = ring_[size_t(r)] + c;
            for (int i = 0; i < width_; ++i) {
                const float v = s[i] * w;
                out[i] = v < out[i] ? v : out[i];
            }
        }
    return true;
}
