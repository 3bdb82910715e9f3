#include "platform/dng/DngHueSatMap.h"

#include "platform/dng/DngError.h"

namespace platform {
namespace dng {

void DngHueSatMap::setDivisions(uint32_t hue, uint32_t sat, uint32_t val)
{
    if (val == 0)
        val = 1;
    const uint64_t count = uint64_t(hue) * uint64_t(sat) * uint64_t(val);
    if (count > kMaxEntries)
        throwDngError(kDngErrorBadFormat);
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

bool DngHueSatMap::operator==(const DngHueSatMap& o) const
{
    return hue_ == o.hue_ && sat_ == o.sat_ && val_ == o.val_ && entries_ == o.entries_;
}

} // namespace dng
} // namespace platform
