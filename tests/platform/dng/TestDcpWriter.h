#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dng/DngCameraProfile.h"

namespace testutils {

// Writes small TIFF-structured files (camera-profile files or the first directory of a DNG)
// entry by entry, in either byte order, so tests can also write what no good writer would.
class TestIfdWriter
{
public:
    TestIfdWriter(bool bigEndian, uint16_t magic) : bigEndian_(bigEndian), magic_(magic) {}

    void addText(uint16_t tag, const std::string& s);
    void addShort(uint16_t tag, uint16_t v);
    void addLong(uint16_t tag, const std::vector<uint32_t>& v);
    void addSRational(uint16_t tag, const std::vector<double>& v, int32_t denominator = 10000);
    void addFloat(uint16_t tag, const std::vector<float>& v);
    void addDouble(uint16_t tag, const std::vector<double>& v);
    // An entry with raw value bytes (already in the file's byte order).
    void addRaw(uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& bytes);

    // Header, the directory at ifdOffset (>= 8; the gap is padded) with its entries sorted by
    // tag, then the values. nextIfd is written as the next-directory offset.
    std::vector<uint8_t> bytes(uint32_t ifdOffset = 8, uint32_t nextIfd = 0) const;

    void put16(std::vector<uint8_t>& out, uint16_t v) const;
    void put32(std::vector<uint8_t>& out, uint32_t v) const;

private:
    struct Entry
    {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> bytes;
    };
    bool bigEndian_;
    uint16_t magic_;
    std::vector<Entry> entries_;
};

// Every field of the profile as a camera-profile file: matrices as SRATIONALs over 10000,
// maps with their s = 0 column, the tone curve when it has points.
std::vector<uint8_t> writeTestDcp(const platform::dng::DngCameraProfile& profile, bool bigEndian);
// The profile's tags into a writer (for DNG directories or further entries).
void addProfileTags(TestIfdWriter& w, const platform::dng::DngCameraProfile& profile);

} // namespace testutils
