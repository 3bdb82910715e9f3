#pragma once

#include <vector>

#include "platform/dng/Dng1dFunction.h"

namespace platform {
namespace dng {

// A function sampled at 4096 intervals over 0..1 (4097 samples and a guard entry equal to
// the last), looked up in single precision with linear interpolation. Lookups are inline,
// allocate nothing and make no virtual call: they sit in per-pixel loops.
class Dng1dTable
{
public:
    static constexpr int kIntervals = 4096;

    Dng1dTable() = default;
    explicit Dng1dTable(const Dng1dFunction& f) { initialize(f); }

    // t[j] = float(f(j / 4096)); values beyond the float range become infinities, a NaN 0.
    void initialize(const Dng1dFunction& f);
    bool isValid() const { return !table_.empty(); }

    // Inside (-1/4096, 4097/4096) the interpolation (extrapolating slightly below 0, flat in
    // the last interval); below that the first sample, above it and for NaN the last one.
    float lookup(float x) const
    {
        const float y = x * float(kIntervals);
        if (y > -1.0f && y < float(kIntervals + 1)) {
            const int i = int(y);
            const float fr = y - float(i);
            return table_[size_t(i)] * (1.0f - fr) + table_[size_t(i) + 1] * fr;
        }
        return y <= -1.0f ? table_[0] : table_[kIntervals];
    }

    // The table applied to a channel: x clamped to [0, 1] first, a NaN to 1.
    float lookupClamped(float x) const
    {
        const float m = x < 1.0f ? x : 1.0f;
        return lookup(0.0f > m ? 0.0f : m);
    }

    const float* data() const { return table_.data(); }

private:
    std::vector<float> table_;
};

} // namespace dng
} // namespace platform
