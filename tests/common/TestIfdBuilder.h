#pragma once

// A little-endian TIFF directory written byte by byte, for test files that libtiff cannot
// write (lossless JPEG strips, DNG tags) or that must be laid out exactly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testutils {
namespace ifdbytes {

// One directory entry: its values already in little-endian bytes.
struct RawEntry
{
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> bytes;
};

inline void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

class IfdBuilder
{
public:
    void shorts(uint16_t tag, const std::vector<uint32_t>& v)
    {
        RawEntry e{tag, 3, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            put16(e.bytes, x);
        entries.push_back(e);
    }
    void longs(uint16_t tag, const std::vector<uint32_t>& v)
    {
        RawEntry e{tag, 4, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            put32(e.bytes, x);
        entries.push_back(e);
    }
    // Rationals over a fixed denominator, signed (type 10) or not (type 5).
    void rationals(uint16_t tag, const std::vector<double>& v, bool isSigned = false, uint32_t denominator = 10000)
    {
        RawEntry e{tag, uint16_t(isSigned ? 10 : 5), uint32_t(v.size()), {}};
        for (double x : v) {
            put32(e.bytes, uint32_t(int32_t(std::lround(x * double(denominator)))));
            put32(e.bytes, denominator);
        }
        entries.push_back(e);
    }
    void floats(uint16_t tag, const std::vector<float>& v)
    {
        RawEntry e{tag, 11, uint32_t(v.size()), {}};
        for (float x : v) {
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            put32(e.bytes, bits);
        }
        entries.push_back(e);
    }
    void bytes(uint16_t tag, const std::vector<uint8_t>& v, uint16_t type = 1)
    {
        entries.push_back(RawEntry{tag, type, uint32_t(v.size()), v});
    }
    void ascii(uint16_t tag, const std::string& s)
    {
        std::vector<uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        bytes(tag, v, 2);
    }

    // The file: header, the directory at 8, the values that do not fit an entry, then the
    // pieces (strips or tiles) whose offsets and byte counts go under the two tags.
    std::vector<uint8_t> build(uint16_t offsetsTag, uint16_t countsTag, const std::vector<std::vector<uint8_t>>& pieces)
    {
        longs(offsetsTag, std::vector<uint32_t>(pieces.size(), 0));
        std::vector<uint32_t> counts;
        for (const auto& p : pieces)
            counts.push_back(uint32_t(p.size()));
        longs(countsTag, counts);
        std::sort(entries.begin(), entries.end(), [](const RawEntry& a, const RawEntry& b) { return a.tag < b.tag; });
        const uint32_t ifdSize = 2 + 12 * uint32_t(entries.size()) + 4;
        uint32_t dataAt = 8 + ifdSize;
        std::vector<uint32_t> valueOffsets;
        for (const auto& e : entries) {
            valueOffsets.push_back(e.bytes.size() > 4 ? dataAt : 0);
            if (e.bytes.size() > 4)
                dataAt += uint32_t((e.bytes.size() + 1) & ~size_t(1));
        }
        uint32_t pieceAt = dataAt;
        for (auto& e : entries)
            if (e.tag == offsetsTag) {
                e.bytes.clear();
                for (const auto& p : pieces) {
                    put32(e.bytes, pieceAt);
                    pieceAt += uint32_t(p.size());
                }
            }
        std::vector<uint8_t> out = {'I', 'I'};
        put16(out, 42);
        put32(out, 8);
        put16(out, uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const RawEntry& e = entries[i];
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            if (e.bytes.size() > 4) {
                put32(out, valueOffsets[i]);
            } else {
                std::vector<uint8_t> inPlace = e.bytes;
                inPlace.resize(4, 0);
                out.insert(out.end(), inPlace.begin(), inPlace.end());
            }
        }
        put32(out, 0);
        for (const auto& e : entries)
            if (e.bytes.size() > 4) {
                out.insert(out.end(), e.bytes.begin(), e.bytes.end());
                if (e.bytes.size() & 1)
                    out.push_back(0);
            }
        for (const auto& p : pieces)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    std::vector<RawEntry> entries;
};

} // namespace ifdbytes
} // namespace testutils
