#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dng/DngRect.h"

namespace platform {
namespace dng {

class DngOpcode;

// How the raw values of a CFA image become linear values: the active area, the black level
// with its repeat pattern and its per-row and per-column deltas, the white level of each
// sample plane and an optional linearisation table.
class DngLinearizationInfo
{
public:
    static constexpr uint32_t kMaxBlackRepeat = 32;
    static constexpr uint32_t kMaxPlanes = 4;

    DngRect activeArea;

    uint32_t blackLevelRepeatRows() const { return repeatRows_; }
    uint32_t blackLevelRepeatCols() const { return repeatCols_; }
    // Sets the repeat size (each clamped to 1..kMaxBlackRepeat) and zeroes every black level.
    void setBlackLevelRepeat(uint32_t rows, uint32_t cols);
    // The black level of repeat cell (row, col) and sample plane; rows and columns wrap.
    double blackLevel(uint32_t row, uint32_t col, uint32_t plane) const;
    void setBlackLevel(uint32_t row, uint32_t col, uint32_t plane, double v);

    // Per-row deltas (one per row of the active area) and per-column deltas (one per column).
    std::vector<double> blackDeltaV;
    std::vector<double> blackDeltaH;

    double whiteLevel[kMaxPlanes] = {65535.0, 65535.0, 65535.0, 65535.0};
    std::vector<uint16_t> linearizationTable;

    // The largest black level any pixel of the active area gets in that plane: over the
    // repeat phases (r, c) that occur, black[r][c] plus the largest per-row delta of the rows
    // of phase r plus the largest per-column delta of the columns of phase c.
    double maxBlackLevel(uint32_t plane) const;

private:
    size_t index(uint32_t row, uint32_t col, uint32_t plane) const;

    uint32_t repeatRows_ = 1;
    uint32_t repeatCols_ = 1;
    std::vector<double> black_ = std::vector<double>(kMaxPlanes, 0.0);
};

// The opcode lists a DNG carries for its three processing stages. The raw path hands empty
// lists on; the opcode-list stage is what applies them.
class DngOpcodeList
{
public:
    bool isEmpty() const { return opcodeIds_.empty(); }
    size_t count() const { return opcodeIds_.size(); }
    const std::vector<uint32_t>& opcodeIds() const { return opcodeIds_; }
    // Appends an opcode (null is ignored); the list shares it.
    void append(std::shared_ptr<const DngOpcode> opcode);
    const DngOpcode* opcode(size_t i) const { return opcodes_.at(i).get(); }

private:
    std::vector<uint32_t> opcodeIds_;
    std::vector<std::shared_ptr<const DngOpcode>> opcodes_;
};

// A view of pixels owned elsewhere, in DNG terms: bounds in image coordinates, the number of
// sample planes, the pixel type, and the steps (in samples) to the next row and column and
// the next plane.
struct DngImageView
{
    void* data = nullptr; // the sample of plane 0 at (bounds.top, bounds.left)
    DngRect bounds;
    uint32_t planes = 1;
    uint32_t pixelType = kDngPixelTypeShort;
    ptrdiff_t rowStep = 0;
    ptrdiff_t colStep = 1;
    ptrdiff_t planeStep = 1;

    // The address of plane p's sample at (row, col) as bytes of the view's sample size.
    template <typename T> T* sample(int32_t row, int32_t col, uint32_t p = 0) const
    {
        return static_cast<T*>(data) + ptrdiff_t(row - bounds.top) * rowStep + ptrdiff_t(col - bounds.left) * colStep
            + ptrdiff_t(p) * planeStep;
    }
};

} // namespace dng
} // namespace platform
