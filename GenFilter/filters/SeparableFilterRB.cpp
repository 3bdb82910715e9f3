#include "GenFilter/filters/SeparableFilterRB.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "GenFilter/filters/RollingFilterRows.h"

bool SeparableFilterRB::setKernels(const float* vertical, int vn, const float* horizontal, int hn, bool normalise)
{
    if (vertical == nullptr || horizontal == nullptr)
        return false;
    // Check both before storing either, so a refused pair leaves the filter as it was.
    std::vector<float> v(vertical, vertical + std::max(1, vn));
    std::vector<float> h(horizontal, horizontal + std::max(1, hn));
    if (normalise && (!normalize(v.data(), int(v.size())) || !normalize(h.data(), int(h.size()))))
        return false;
    return setVerticalKernel(v.data(), vn, false) && setHorizontalKernel(h.data(), hn, false);
}

void SeparableFilterRB::horizontalPass(float* row)
{
    rollingrows::correlateRow(row, horizontalKernel_.data(), columns_, outputRow_, width_);
    std::memcpy(row + columns_ / 2, outputRow_, sizeof(float) * size_t(width_));
}

bool SeparableFilterRB::filterRowHorizontally(int slot)
{
    float* row = this->row(slot);
    if (row == nullptr || outputRow_ == nullptr || int(horizontalKernel_.size()) != columns_)
        return false;
    horizontalPass(row);
    return true;
}

bool SeparableFilterRB::filterPrimedRows()
{
    for (int slot = 0; slot < current_; ++slot)
        if (!filterRowHorizontally(slot))
            return false;
    return true;
}

bool SeparableFilterRB::prime(int channel)
{
    if (!SpatialFilterRB::prime(channel))
        return false;
    for (int slot = 0; slot < rows_ - 1; ++slot)
        if (!filterRowHorizontally(slot))
            return false;
    return true;
}

bool SeparableFilterRB::filterRow()
{
    if (!isAllocated() || outputRow_ == nullptr || int(horizontalKernel_.size()) != columns_
        || int(verticalKernel_.size()) != rows_)
        return false;
    horizontalPass(ring_[size_t(current_)]);
    rollingrows::weightedRowSum(ring_.data(), columns_ / 2, verticalKernel_.data(), rows_, outputRow_, width_);
    return true;
}

GaussianFilterRB::GaussianFilterRB(int maxSize, float sigmaX, float sigmaY)
{
    setSigma(maxSize, sigmaX, sigmaY);
}

int GaussianFilterRB::kernelSize(int maxSize, float sigma) const
{
    // max(minSigma, NaN) keeps minSigma, so a NaN sigma gives the smallest kernel.
    const float s = std::min(maxSigma_, std::max(minSigma_, sigma));
    int n = int(std::trunc(sizeFactor_ * s));
    if (n % 2 == 0)
        ++n;
    // A maxSize below 1 would ask for a negative size; one tap is the nearest sound kernel.
    const int cap = std::max(1, maxSize % 2 != 0 ? maxSize : maxSize - 1);
    return std::min(n, cap);
}

void GaussianFilterRB::makeKernel(float* values, int n, float sigma)
{
    const int c = n / 2;
    const float s2 = sigma * sigma;
    const double twice = 2.0 * double(s2);
    for (int i = 0; i < n; ++i) {
        const double d = double(i - c);
        values[i] = float(std::exp(-(d * d) / twice));
    }
}

bool GaussianFilterRB::setSigma(int maxSize, float sigmaX, float sigmaY)
{
    const float sx = std::min(maxSigma_, std::max(minSigma_, sigmaX));
    const float sy = std::min(maxSigma_, std::max(minSigma_, sigmaY));
    const int nx = kernelSize(maxSize, sigmaX);
    const int ny = kernelSize(maxSize, sigmaY);
    std::vector<float> horizontal(static_cast<size_t>(nx));
    std::vector<float> vertical(static_cast<size_t>(ny));
    makeKernel(horizontal.data(), nx, sx);
    makeKernel(vertical.data(), ny, sy);
    return setKernels(vertical.data(), ny, horizontal.data(), nx, true);
}
