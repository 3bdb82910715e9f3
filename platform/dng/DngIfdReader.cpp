#include "platform/dng/DngIfdReader.h"

#include <cmath>
#include <cstring>
#include <set>

#include "platform/dng/DngTags.h"

namespace platform {
namespace dng {

bool DngIfdReader::open(const uint8_t* data, size_t size, uint16_t magic)
{
    data_ = data;
    size_ = data ? size : 0;
    if (size_ < 8)
        return false;
    if (data[0] == 'I' && data[1] == 'I')
        bigEndian_ = false;
    else if (data[0] == 'M' && data[1] == 'M')
        bigEndian_ = true;
    else
        return false;
    if (u16(2) != magic)
        return false;
    firstIfd_ = u32(4);
    return firstIfd_ >= 8;
}

uint16_t DngIfdReader::u16(uint64_t offset) const
{
    const uint8_t* p = data_ + offset;
    return bigEndian_ ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]);
}

uint32_t DngIfdReader::u32(uint64_t offset) const
{
    const uint8_t* p = data_ + offset;
    if (bigEndian_)
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}

uint32_t DngIfdReader::typeSize(uint16_t type)
{
    switch (DngTagType(type)) {
    case DngTagType::Byte:
    case DngTagType::Ascii:
    case DngTagType::SByte:
    case DngTagType::Undefined: return 1;
    case DngTagType::Short:
    case DngTagType::SShort: return 2;
    case DngTagType::Long:
    case DngTagType::SLong:
    case DngTagType::Float: return 4;
    case DngTagType::Rational:
    case DngTagType::SRational:
    case DngTagType::Double: return 8;
    }
    return type == 13 ? 4 : 0; // 13: IFD offsets
}

bool DngIfdReader::isNumericType(uint16_t type)
{
    return type != uint16_t(DngTagType::Ascii) && type != uint16_t(DngTagType::Undefined) && typeSize(type) > 0;
}

bool DngIfdReader::readIfd(uint32_t offset, std::vector<DngIfdEntry>& entries, uint32_t* nextOffset) const
{
    entries.clear();
    if (!inRange(offset, 2))
        return false;
    const uint32_t count = u16(offset);
    const uint64_t first = uint64_t(offset) + 2;
    if (!inRange(first, uint64_t(count) * 12 + (nextOffset ? 4 : 0)))
        return false;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = first + uint64_t(i) * 12;
        DngIfdEntry e;
        e.tag = u16(at);
        e.type = u16(at + 2);
        e.count = u32(at + 4);
        const uint64_t bytes = uint64_t(typeSize(e.type)) * e.count;
        e.valueOffset = bytes <= 4 ? at + 8 : u32(at + 8);
        entries.push_back(e);
    }
    if (nextOffset)
        *nextOffset = u32(first + uint64_t(count) * 12);
    return true;
}

std::vector<uint32_t> DngIfdReader::ifdChain(size_t maxIfds) const
{
    std::vector<uint32_t> chain;
    std::set<uint32_t> seen;
    std::vector<DngIfdEntry> entries;
    uint32_t offset = firstIfd_;
    while (offset != 0 && chain.size() < maxIfds && seen.insert(offset).second) {
        uint32_t next = 0;
        if (!readIfd(offset, entries, &next))
            break;
        chain.push_back(offset);
        offset = next;
    }
    return chain;
}

bool DngIfdReader::valuesInRange(const DngIfdEntry& e) const
{
    return inRange(e.valueOffset, uint64_t(typeSize(e.type)) * e.count);
}

double DngIfdReader::real(const DngIfdEntry& e, uint32_t i) const
{
    const uint64_t at = e.valueOffset + uint64_t(i) * typeSize(e.type);
    switch (DngTagType(e.type)) {
    case DngTagType::Byte:
    case DngTagType::Undefined:
    case DngTagType::Ascii: return data_[at];
    case DngTagType::SByte: return int8_t(data_[at]);
    case DngTagType::Short: return u16(at);
    case DngTagType::SShort: return int16_t(u16(at));
    case DngTagType::Long: return u32(at);
    case DngTagType::SLong: return int32_t(u32(at));
    case DngTagType::Rational: {
        const uint32_t d = u32(at + 4);
        return d == 0 ? 0.0 : double(u32(at)) / double(d);
    }
    case DngTagType::SRational: {
        const int32_t d = int32_t(u32(at + 4));
        return d == 0 ? 0.0 : double(int32_t(u32(at))) / double(d);
    }
    case DngTagType::Float: return float32(e, i);
    case DngTagType::Double: {
        const uint64_t hi = bigEndian_ ? u32(at) : u32(at + 4);
        const uint64_t lo = bigEndian_ ? u32(at + 4) : u32(at);
        const uint64_t bits = (hi << 32) | lo;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
    return e.type == 13 ? double(u32(at)) : 0.0;
}

float DngIfdReader::float32(const DngIfdEntry& e, uint32_t i) const
{
    const uint32_t bits = u32(e.valueOffset + uint64_t(i) * 4);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t DngIfdReader::integer(const DngIfdEntry& e, uint32_t i) const
{
    const double v = real(e, i);
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return uint32_t(std::floor(v + 0.5));
}

namespace {

bool isValidUtf8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string DngIfdReader::text(const DngIfdEntry& e) const
{
    const uint8_t* p = data_ + e.valueOffset;
    const size_t n = size_t(uint64_t(typeSize(e.type)) * e.count);
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(p, 0, n));
    const size_t len = nul ? size_t(nul - p) : n;
    if (isValidUtf8(p, len))
        return std::string(reinterpret_cast<const char*>(p), len);
    std::string out;
    out.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace dng
} // namespace platform
