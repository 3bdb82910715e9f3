#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A ring of padded float rows: a neighbourhood filter never holds more of its source than
// as many rows as its window is high. Slot 0 is the oldest row of the window and slot
// rows − 1 the newest; rotating moves row pointers, never samples. A padded row holds
// width + columns − 1 floats, so output column i reads padded indices i .. i + columns − 1.
// One object belongs to one thread.
class RollingBuffer
{
public:
    RollingBuffer() = default;
    virtual ~RollingBuffer() = default;
    RollingBuffer(const RollingBuffer&) = delete;
    RollingBuffer& operator=(const RollingBuffer&) = delete;

    // Window height or width; below 1 is refused, an even size is raised by one.
    bool setRows(int n);
    bool setColumns(int n);

    // Frees the ring, then allocates rows padded rows of width + columns − 1 floats, rows / 2
    // + extraRows mirror rows of the same length and the offset table. False, allocating
    // nothing, when width, rows or columns is below 1; std::bad_alloc when memory runs out.
    bool allocate(int width, int extraRows);

    // The offset of every window cell from the block's start (top row first, left to right),
    // valid until the next rotation: cell k of output column i is block()[offsets()[k] + i].
    virtual void buildOffsets();
    void rotate();
    // The row in a slot; null outside 0 .. rows − 1 or before allocation.
    float* row(int slot) const;
    void setCurrentLast() { current_ = rows_ - 1; }
    // The slot clamped to 0 .. rows − 1; the next slot, wrapping to 0.
    void setCurrent(int slot);
    void advanceCurrent() { current_ = current_ + 1 >= rows_ ? 0 : current_ + 1; }
    // Room for rows × columns offsets; offsetCount becomes that number.
    void allocateOffsets();
    bool release();

    int width() const { return width_; }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int current() const { return current_; }
    int paddedLength() const { return width_ + columns_ - 1; }
    int mirrorCount() const { return mirrorCount_; }
    float* mirrorRow(int k) const;
    const float* block() const { return block_.get(); }
    const ptrdiff_t* offsets() const { return offsets_.data(); }
    int offsetCount() const { return offsetCount_; }
    bool isAllocated() const { return block_ != nullptr && int(ring_.size()) == rows_; }
    // Counts allocations, so that a filter with buffers of its own notices a new set-up.
    uint64_t generation() const { return generation_; }

protected:
    // Index of the block row that a slot points at (stable across rotations).
    int physicalRow(int slot) const;

    int width_ = 0;
    int rows_ = 1;
    int columns_ = 1;
    int current_ = 0;
    std::unique_ptr<float[]> block_;
    std::vector<float*> ring_;
    std::unique_ptr<float[]> mirrorBlock_;
    int mirrorCount_ = 0;
    std::vector<float*> mirrorRows_;
    std::vector<ptrdiff_t> offsets_;
    int offsetCount_ = 0;
    uint64_t generation_ = 0;
};
