#include "platform/dng/DngLinearization.h"

#include "platform/dng/DngWarp.h"

#include <algorithm>
#include <limits>

namespace platform {
namespace dng {

void DngLinearizationInfo::setBlackLevelRepeat(uint32_t rows, uint32_t cols)
{
    repeatRows_ = std::clamp<uint32_t>(rows, 1, kMaxBlackRepeat);
    repeatCols_ = std::clamp<uint32_t>(cols, 1, kMaxBlackRepeat);
    black_.assign(size_t(repeatRows_) * repeatCols_ * kMaxPlanes, 0.0);
}

size_t DngLinearizationInfo::index(uint32_t row, uint32_t col, uint32_t plane) const
{
    return (size_t(row % repeatRows_) * repeatCols_ + col % repeatCols_) * kMaxPlanes + plane % kMaxPlanes;
}

double DngLinearizationInfo::blackLevel(uint32_t row, uint32_t col, uint32_t plane) const
{
    return black_[index(row, col, plane)];
}

void DngLinearizationInfo::setBlackLevel(uint32_t row, uint32_t col, uint32_t plane, double v)
{
    black_[index(row, col, plane)] = v;
}

namespace {

// The largest delta of each phase of a repeat of n; phases without an entry stay unset.
std::vector<std::pair<bool, double>> largestPerPhase(const std::vector<double>& deltas, uint32_t n)
{
    std::vector<std::pair<bool, double>> best(n, {false, 0.0});
    for (size_t i = 0; i < deltas.size(); ++i) {
        auto& b = best[i % n];
        b.second = b.first ? std::max(b.second, deltas[i]) : deltas[i];
        b.first = true;
    }
    return best;
}

} // namespace

double DngLinearizationInfo::maxBlackLevel(uint32_t plane) const
{
    const auto rowDelta = largestPerPhase(blackDeltaV, repeatRows_);
    const auto colDelta = largestPerPhase(blackDeltaH, repeatCols_);
    double best = -std::numeric_limits<double>::infinity();
    for (uint32_t r = 0; r < repeatRows_; ++r) {
        // With deltas present, a phase no row of the area has never occurs.
        if (!blackDeltaV.empty() && !rowDelta[r].first)
            continue;
        for (uint32_t c = 0; c < repeatCols_; ++c) {
            if (!blackDeltaH.empty() && !colDelta[c].first)
                continue;
            best = std::max(best, blackLevel(r, c, plane) + rowDelta[r].second + colDelta[c].second);
        }
    }
    return best == -std::numeric_limits<double>::infinity() ? blackLevel(0, 0, plane) : best;
}

void DngOpcodeList::append(std::shared_ptr<const DngOpcode> opcode)
{
    if (!opcode)
        return;
    opcodeIds_.push_back(opcode->id());
    opcodes_.push_back(std::move(opcode));
}

} // namespace dng
} // namespace platform
