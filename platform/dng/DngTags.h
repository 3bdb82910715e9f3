#pragma once

#include <cstdint>

namespace platform {
namespace dng {

// TIFF field types, by their TIFF numbers.
enum class DngTagType : uint16_t
{
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SByte = 6,
    Undefined = 7,
    SShort = 8,
    SLong = 9,
    SRational = 10,
    Float = 11,
    Double = 12,
};

// A count of 0 in the table: the tag holds any number of values.
constexpr int32_t kDngVariableCount = 0;

// One DNG (or TIFF/EP) tag the program reads or writes. Where files use more than one type
// (Short or Long, Ascii or Byte), the type is the one the program writes.
struct DngTagInfo
{
    uint16_t code;
    DngTagType type;
    int32_t count; // fixed count, or kDngVariableCount
    const char* name;
};

// Codes of the tags the program names in code.
enum DngTag : uint16_t
{
    kTagCFARepeatPatternDim = 33421,
    kTagCFAPattern = 33422,
    kTagDNGVersion = 50706,
    kTagDNGBackwardVersion = 50707,
    kTagUniqueCameraModel = 50708,
    kTagCFAPlaneColor = 50710,
    kTagCFALayout = 50711,
    kTagLinearizationTable = 50712,
    kTagBlackLevelRepeatDim = 50713,
    kTagBlackLevel = 50714,
    kTagBlackLevelDeltaH = 50715,
    kTagBlackLevelDeltaV = 50716,
    kTagWhiteLevel = 50717,
    kTagDefaultScale = 50718,
    kTagDefaultCropOrigin = 50719,
    kTagDefaultCropSize = 50720,
    kTagColorMatrix1 = 50721,
    kTagColorMatrix2 = 50722,
    kTagCameraCalibration1 = 50723,
    kTagCameraCalibration2 = 50724,
    kTagReductionMatrix1 = 50725,
    kTagReductionMatrix2 = 50726,
    kTagAnalogBalance = 50727,
    kTagAsShotNeutral = 50728,
    kTagAsShotWhiteXY = 50729,
    kTagBaselineExposure = 50730,
    kTagShadowScale = 50739,
    kTagCalibrationIlluminant1 = 50778,
    kTagCalibrationIlluminant2 = 50779,
    kTagActiveArea = 50829,
    kTagColorimetricReference = 50879,
    kTagCameraCalibrationSignature = 50931,
    kTagProfileCalibrationSignature = 50932,
    kTagProfileName = 50936,
    kTagProfileHueSatMapDims = 50937,
    kTagProfileHueSatMapData1 = 50938,
    kTagProfileHueSatMapData2 = 50939,
    kTagProfileToneCurve = 50940,
    kTagProfileEmbedPolicy = 50941,
    kTagProfileCopyright = 50942,
    kTagForwardMatrix1 = 50964,
    kTagForwardMatrix2 = 50965,
    kTagProfileLookTableDims = 50981,
    kTagProfileLookTableData = 50982,
    kTagOpcodeList1 = 51008,
    kTagOpcodeList2 = 51009,
    kTagOpcodeList3 = 51022,
    kTagProfileHueSatMapEncoding = 51107,
    kTagProfileLookTableEncoding = 51108,
    kTagBaselineExposureOffset = 51109,
    kTagDefaultBlackRender = 51110,
    // The third illuminant of newer files: read and ignored (two-illuminant model).
    kTagCalibrationIlluminant3 = 52529,
    kTagCameraCalibration3 = 52530,
    kTagColorMatrix3 = 52531,
    kTagForwardMatrix3 = 52532,
};

// The table, in code order, and its size.
const DngTagInfo* dngTagTable();
int dngTagCount();
// The entry of a code; null for a tag that is not in the table.
const DngTagInfo* findDngTag(uint16_t code);

// Makes every tag of the table known to libtiff, for every file opened from now on. The
// system's libtiff knows only the tags of the first DNG versions; tags it already knows
// keep its own definition. Safe to call from any thread, any number of times.
void registerDngTagsWithTiff();

} // namespace dng
} // namespace platform
