#include "GenFilter/filters/RollingBuffer.h"

#include <algorithm>

bool RollingBuffer::setRows(int n)
{
    if (n < 1)
        return false;
    rows_ = (n % 2 == 0) ? n + 1 : n;
    return true;
}

bool RollingBuffer::setColumns(int n)
{
    if (n < 1)
        return false;
    columns_ = (n % 2 == 0) ? n + 1 : n;
    return true;
}

bool RollingBuffer::allocate(int width, int extraRows)
{
    release();
    if (width < 1 || rows_ < 1 || columns_ < 1)
        return false;
    width_ = width;
    const size_t padded = size_t(width) + size_t(columns_) - 1;
    block_ = std::make_unique<float[]>(size_t(rows_) * padded);
    ring_.resize(size_t(rows_));
    for (int k = 0; k < rows_; ++k)
        ring_[size_t(k)] = block_.get() + size_t(k) * padded;
    mirrorCount_ = std::max(0, extraRows) + rows_ / 2;
    if (mirrorCount_ > 0)
        mirrorBlock_ = std::make_unique<float[]>(size_t(mirrorCount_) * padded);
    mirrorRows_.resize(size_t(mirrorCount_));
    for (int k = 0; k < mirrorCount_; ++k)
        mirrorRows_[size_t(k)] = mirrorBlock_.get() + size_t(k) * padded;
    allocateOffsets();
    ++generation_;
    return true;
}

void RollingBuffer::allocateOffsets()
{
    offsets_.assign(size_t(rows_) * size_t(columns_), 0);
    offsetCount_ = rows_ * columns_;
}

void RollingBuffer::buildOffsets()
{
    if (!isAllocated())
        return;
    size_t n = 0;
    offsets_.resize(size_t(rows_) * size_t(columns_));
    for (int r = 0; r < rows_; ++r) {
        const ptrdiff_t start = ring_[size_t(r)] - block_.get();
        for (int c = 0; c < columns_; ++c)
            offsets_[n++] = start + c;
    }
    offsetCount_ = int(n);
}

void RollingBuffer::rotate()
{
    if (ring_.size() < 2)
        return;
    std::rotate(ring_.begin(), ring_.begin() + 1, ring_.end());
}

void RollingBuffer::setCurrent(int slot)
{
    current_ = std::clamp(slot, 0, std::max(rows_ - 1, 0));
}

float* RollingBuffer::row(int slot) const
{
    if (slot < 0 || slot >= int(ring_.size()))
        return nullptr;
    return ring_[size_t(slot)];
}

float* RollingBuffer::mirrorRow(int k) const
{
    if (k < 0 || k >= int(mirrorRows_.size()))
        return nullptr;
    return mirrorRows_[size_t(k)];
}

int RollingBuffer::physicalRow(int slot) const
{
    const ptrdiff_t padded = paddedLength();
    return int((ring_[size_t(slot)] - block_.get()) / padded);
}

bool RollingBuffer::release()
{
    block_.reset();
    ring_.clear();
    mirrorBlock_.reset();
    mirrorRows_.clear();
    mirrorCount_ = 0;
    offsets_.clear();
    offsetCount_ = 0;
    return true;
}
