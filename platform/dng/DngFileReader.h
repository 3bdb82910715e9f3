#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dng/DngImage.h"
#include "platform/dng/DngLinearization.h"
#include "platform/dng/DngNegative.h"
#include "platform/dng/DngRect.h"

namespace platform {
namespace dng {

// Compression codes of DNG image data.
enum DngCompression : uint32_t
{
    kDngCompressionNone = 1,
    kDngCompressionLosslessJpeg = 7,
    kDngCompressionDeflate = 8,
    kDngCompressionLossyJpeg = 34892,
};

// Photometric interpretations of DNG raw data.
enum DngPhotometric : uint32_t
{
    kDngPhotometricCfa = 32803,
    kDngPhotometricLinearRaw = 34892,
};

// The directory of the main (stage-1) image: its size, sample layout, compression and the
// places of its strips or tiles. Offsets and byte counts are only known to lie inside the
// file once the parse has accepted them.
struct DngRawIfd
{
    uint32_t ifdOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerSample = 0;
    uint32_t samplesPerPixel = 1;
    uint32_t sampleFormat = 1; // 1 unsigned integer, 3 float
    uint32_t compression = kDngCompressionNone;
    uint32_t predictor = 1;
    uint32_t photometric = 0;
    uint32_t planarConfiguration = 1;
    bool tiled = false;
    uint32_t tileWidth = 0; // the strip width (the image width) for strips
    uint32_t tileLength = 0; // rows per strip for strips
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> byteCounts;

    // Tiles (or strips) across and down.
    uint32_t tilesAcross() const;
    uint32_t tilesDown() const;
};

// The colour filter array of a mosaic image: the repeat size, the colour of each cell row by
// row (0 red, 1 green, 2 blue, ...), the colour of each plane and the layout.
struct DngMosaicInfo
{
    static constexpr uint32_t kMaxRepeat = 8;

    bool present = false;
    uint32_t repeatRows = 0;
    uint32_t repeatCols = 0;
    std::vector<uint8_t> cellColors;
    std::vector<uint8_t> planeColors = {0, 1, 2};
    uint32_t layout = 1;

    // The pattern as rows of plane indices (the plane whose colour a cell has); empty when a
    // cell has the colour of no plane.
    std::vector<std::vector<int32_t>> planePattern() const;
};

// Everything the reader takes from a DNG file besides its pixels: the main image's
// directory, mosaic and linearisation information, the colour description (DngNegative,
// with the embedded profile), default crop and scale, orientation and the three opcode lists.
struct DngFileInfo
{
    DngRawIfd raw;
    bool hasTransparencyMask = false;
    DngMosaicInfo mosaic;
    DngLinearizationInfo linearization;
    DngNegative negative;
    std::string make;
    std::string model;
    std::string uniqueCameraModel;
    // TIFF orientation code 1..8; 9 for a stored value outside that range.
    uint32_t orientation = 1;
    // Horizontal then vertical, in the image's pixels relative to the active area.
    double defaultCropOrigin[2] = {0.0, 0.0};
    double defaultCropSize[2] = {0.0, 0.0}; // 0: the active area's size
    double defaultScale[2] = {1.0, 1.0};
    // The final size the file records for its unchanged original; 0 when absent.
    uint32_t originalDefaultFinalSize[2] = {0, 0};
    DngOpcodeList opcodeLists[3];

    // The default crop in coordinates relative to the active area, inside it.
    DngRect defaultCropArea() const;
    // The size after default crop and default scale: the recorded one, else computed.
    void finalSize(uint32_t& width, uint32_t& height) const;
};

// Most opcodes one opcode list may hold.
constexpr uint32_t kMaxOpcodesPerList = 1024;

// Parses the directories of a DNG held in memory. False when the bytes are not a DNG this
// reader accepts (no DNG version, no main image, sizes or tables that do not fit the file or
// each other, a CFA repeat outside 1..8, counts past the limits); info is then unspecified.
// Never reads outside the bytes and never throws for bad bytes (only std::bad_alloc).
bool parseDngFile(const uint8_t* data, size_t size, DngFileInfo& info);

// Parses one opcode list (big-endian count, then id, version, flags, parameter byte count and
// parameters for each opcode). Every size is checked against the list's bytes; the opcodes
// the DNG layer applies keep their parameters (DngOpcodes.h), others only their id and flags. False for a list
// that does not fit its bytes or holds more than kMaxOpcodesPerList opcodes.
bool parseDngOpcodeList(const uint8_t* data, size_t size, DngOpcodeList& list);

// Reads the stage-1 pixels of a Deflate-compressed main image (integer samples of 8 or 16
// bits with predictor 1, 2, 34892 or 34893; float samples of 16, 24 or 32 bits with
// predictor 1, 3, 34894 or 34895) into an image of the IFD's size. Throws
// DngException(kDngErrorBadFormat) for another layout, a strip or tile outside the file or
// one that does not inflate to exactly its size.
DngImage readDeflateStage1(const uint8_t* data, size_t size, bool bigEndian, const DngRawIfd& ifd);

// Whether the file stores multi-byte values big-endian; false for bytes that are no TIFF.
bool dngFileIsBigEndian(const uint8_t* data, size_t size);

} // namespace dng
} // namespace platform
