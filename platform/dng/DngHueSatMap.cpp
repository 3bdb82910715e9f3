#include "platform/dng/DngHueSatMap.h"

#include <cmath>

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

void DngHueSatMap::setDivisions(uint32_t hue, uint32_t sat, uint32_t val)
{
    if (val == 0)
        val = 1;
    // Checked factor by factor: three 32-bit divisions can multiply past 64 bits and wrap
    // to a small count that would pass a check of the product.
    if (hue > kMaxEntries || sat > kMaxEntries || val > kMaxEntries || uint64_t(hue) * sat > kMaxEntries
        || uint64_t(hue) * sat * val > kMaxEntries)
        throwDngError(kDngErrorBadFormat);
    const uint64_t count = uint64_t(hue) * uint64_t(sat) * uint64_t(val);
    hue_ = hue;
    sat_ = sat;
    val_ = val;
    entries_.assign(size_t(count), Entry());
}

size_t DngHueSatMap::index(uint32_t h, uint32_t s, uint32_t v) const
{
    if (h >= hue_ || s >= sat_ || v >= val_)
        throwDngError(kDngErrorProgram);
    return size_t(v) * hue_ * sat_ + size_t(h) * sat_ + s;
}

DngHueSatMap::Entry DngHueSatMap::entry(uint32_t h, uint32_t s, uint32_t v) const
{
    return entries_[index(h, s, v)];
}

void DngHueSatMap::setEntry(uint32_t h, uint32_t s, uint32_t v, Entry e)
{
    const size_t i = index(h, s, v);
    if (s == 0) {
        e.valScale = 1.0f;
    } else if (s == 1) {
        Entry& partner = entries_[index(h, 0, v)];
        if (partner.valScale != 1.0f) {
            partner.hueShift = e.hueShift;
            partner.satScale = e.satScale;
            partner.valScale = 1.0f;
        }
    }
    entries_[i] = e;
}

DngHueSatMap DngHueSatMap::blend(const DngHueSatMap& map1, const DngHueSatMap& map2, double weight1)
{
    if (weight1 >= 1.0 || std::isnan(weight1))
        return map1;
    if (weight1 <= 0.0)
        return map2;
    if (!map1.isValid() || !map2.isValid() || map1.hue_ != map2.hue_ || map1.sat_ != map2.sat_
        || map1.val_ != map2.val_)
        throwDngError(kDngErrorProgram);
    DngHueSatMap result = map1;
    const float w1 = float(weight1);
    const float w2 = 1.0f - w1;
    for (size_t i = 0; i < result.entries_.size(); ++i) {
        const Entry& a = map1.entries_[i];
        const Entry& b = map2.entries_[i];
        Entry& e = result.entries_[i];
        e.hueShift = w1 * a.hueShift + w2 * b.hueShift;
        e.satScale = w1 * a.satScale + w2 * b.satScale;
        e.valScale = w1 * a.valScale + w2 * b.valScale;
    }
    return result;
}

bool DngHueSatMap::operator==(const DngHueSatMap& o) const
{
    return hue_ == o.hue_ && sat_ == o.sat_ && val_ == o.val_ && entries_ == o.entries_;
}

} // namespace dng
} // namespace platform
