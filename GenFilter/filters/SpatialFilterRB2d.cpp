#include "GenFilter/filters/SpatialFilterRB2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool SpatialFilterRB2d::isReadyForPass() const
{
    return kernel_.size() == size_t(rows_) * size_t(columns_) && !kernel_.empty();
}

bool SpatialFilterRB2d::filterRow()
{
    if (!isAllocated() || outputRow_ == nullptr || !isReadyForPass())
        return false;
    float* out = outputRow_;
    std::fill(out, out + width_, 0.0f);
    for (int r = 0; r < rows_; ++r) {
        const float* row = ring_[size_t(r)];
        for (int c = 0; c < columns_; ++c) {
            const float w = kernel_[size_t(r) * size_t(columns_) + size_t(c)];
            const float* s = row + c;
            for (int i = 0; i < width_; ++i)
                out[i] += s[i] * w;
        }
    }
    return true;
}

bool SpatialFilterRB2d::setLineKernel(float angle, float length)
{
    if (!(angle >= 0.0f && angle <= 90.0f) || !(length >= 0.0f) || length > 4096.0f)
        return false;
    const float radians = angle * 3.14159265f / 180.0f;
    const float s = std::sin(radians);
    const float k = std::cos(radians);
    int rows = int(std::trunc(s * length));
    int columns = int(std::trunc(k * length));
    rows = std::max(1, rows % 2 == 0 ? rows + 1 : rows);
    columns = std::max(1, columns % 2 == 0 ? columns + 1 : columns);
    std::vector<float> weights(size_t(rows) * size_t(columns), 0.0f);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const float dy = float(i - rows / 2);
            const float dx = float(j - columns / 2);
            const float along = k * dx - s * dy;
            if (std::fabs(s * dx - k * dy) < length * 0.5f)
                weights[size_t(i) * size_t(columns) + size_t(j)] = std::exp(-0.5f * 0.25f * along * along);
        }
    if (!setKernel(weights.data(), rows, columns, true))
        return false;
    shape_ = angle;
    length_ = std::max(length, 0.01f);
    return true;
}

bool SpatialFilterRB2d::setGaussianKernel(float sigma, float length)
{
    if (!(sigma > 0.0f) || sigma > 682.0f)
        return false;
    int n = int(std::trunc(6.0f * sigma));
    if (n % 2 == 0)
        ++n;
    const int c = n / 2;
    const float q = float(1.0 / (2.0 * double(sigma) * double(sigma)));
    std::vector<float> weights(size_t(n) * size_t(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            weights[size_t(i) * size_t(n) + size_t(j)]
                = std::exp(-float((i - c) * (i - c)) * q - float((j - c) * (j - c)) * q);
    if (!setKernel(weights.data(), n, n, true))
        return false;
    shape_ = sigma;
    length_ = std::max(length, 0.01f);
    return true;
}
