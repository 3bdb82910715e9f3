#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace dng {

// One directory entry of a TIFF-structured file. valueOffset is where the values start:
// inside the entry when they fit in four bytes, else the offset the entry names. Nothing
// about it is checked until the values are read.
struct DngIfdEntry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t valueOffset = 0;
};

// A checked reader of the directories of a TIFF-structured byte buffer: standard TIFF and DNG
// files (magic 42) and camera-profile files (magic 0x4352, "IIRC"/"MMCR"), which libtiff
// cannot open. Every offset, count and value range is checked against the buffer before it
// is read; a failed check is a false return, never a read outside the buffer.
class DngIfdReader
{
public:
    static constexpr uint16_t kMagicTiff = 42;
    static constexpr uint16_t kMagicCameraProfile = 0x4352;

    // The buffer must outlive the reader. False for a buffer shorter than a header, an
    // unknown byte order, another magic or a first directory offset below 8.
    bool open(const uint8_t* data, size_t size, uint16_t magic);

    bool isBigEndian() const { return bigEndian_; }
    uint32_t firstIfdOffset() const { return firstIfd_; }

    // The entries of the directory at offset, in stored order, and the offset of the next
    // directory; false when the directory does not lie inside the buffer.
    bool readIfd(uint32_t offset, std::vector<DngIfdEntry>& entries, uint32_t* nextOffset = nullptr) const;
    // Offsets of the chain of directories from the first one, ended by a zero offset, a
    // directory outside the buffer, an offset met before (a loop) or maxIfds directories.
    std::vector<uint32_t> ifdChain(size_t maxIfds = 64) const;

    // Bytes of one value of a TIFF type; 0 for unknown types.
    static uint32_t typeSize(uint16_t type);
    static bool isNumericType(uint16_t type);
    // Whether all count values of the entry lie inside the buffer.
    bool valuesInRange(const DngIfdEntry& e) const;

    // Value i of a numeric entry as a double (a rational with denominator 0 reads 0). The
    // entry's values must be in range and i below its count.
    double real(const DngIfdEntry& e, uint32_t i) const;
    // Value i of an entry of type FLOAT.
    float float32(const DngIfdEntry& e, uint32_t i) const;
    // Value i of a numeric entry as an unsigned integer: integers as stored (negative ones 0),
    // reals rounded and clamped to the range, NaN 0.
    uint32_t integer(const DngIfdEntry& e, uint32_t i) const;
    // The bytes of an entry up to its first NUL, as UTF-8 when they are valid UTF-8 and as
    // Latin-1 otherwise.
    std::string text(const DngIfdEntry& e) const;

    uint16_t u16(uint64_t offset) const;
    uint32_t u32(uint64_t offset) const;

private:
    bool inRange(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool bigEndian_ = false;
    uint32_t firstIfd_ = 0;
};

} // namespace dng
} // namespace platform
