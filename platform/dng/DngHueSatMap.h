#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace dng {

// A table of hue shifts and saturation and value scales over hue, saturation and value
// divisions, as camera profiles carry them. Entry (v, h, s) sits at v*H*S + h*S + s.
class DngHueSatMap
{
public:
    struct Entry
    {
        float hueShift = 0.0f; // degrees
        float satScale = 0.0f;
        float valScale = 0.0f;
        bool operator==(const Entry& o) const
        {
            return hueShift == o.hueShift && satScale == o.satScale && valScale == o.valScale;
        }
    };

    DngHueSatMap() = default;

    // Zeroed entries for the given divisions; a value division of 0 counts as 1. More than
    // kMaxEntries entries is a bad-format error (no profile comes near it).
    void setDivisions(uint32_t hue, uint32_t sat, uint32_t val = 1);
    uint32_t hueDivisions() const { return hue_; }
    uint32_t satDivisions() const { return sat_; }
    uint32_t valDivisions() const { return val_; }

    bool isValid() const { return hue_ > 0 && sat_ > 1 && val_ > 0 && !entries_.empty(); }

    // Out-of-range divisions are a program error.
    Entry entry(uint32_t h, uint32_t s, uint32_t v) const;
    // An s = 0 entry is stored with value scale 1; writing an s = 1 entry fills its s = 0
    // partner when that partner has not been written yet, so maps without the s = 0 column
    // extrapolate it.
    void setEntry(uint32_t h, uint32_t s, uint32_t v, Entry e);

    const std::vector<Entry>& entries() const { return entries_; }

    // The mix weight1 * map1 + (1 - weight1) * map2, in single precision: a copy of map1 for a
    // weight >= 1 (or NaN), of map2 for a weight <= 0. Mixing needs two valid maps of equal
    // divisions, otherwise it is a program error.
    static DngHueSatMap blend(const DngHueSatMap& map1, const DngHueSatMap& map2, double weight1);

    bool operator==(const DngHueSatMap& o) const;
    bool operator!=(const DngHueSatMap& o) const { return !(*this == o); }

    static constexpr uint64_t kMaxEntries = 1u << 22;

private:
    size_t index(uint32_t h, uint32_t s, uint32_t v) const;

    uint32_t hue_ = 0;
    uint32_t sat_ = 0;
    uint32_t val_ = 0;
    std::vector<Entry> entries_;
};

} // namespace dng
} // namespace platform
