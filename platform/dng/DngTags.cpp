#include "platform/dng/DngTags.h"

#include <mutex>
#include <vector>

#include <tiffio.h>

namespace platform {
namespace dng {

namespace {

using T = DngTagType;
constexpr int32_t V = kDngVariableCount;

const DngTagInfo kTags[] = {
    {33421, T::Short, 2, "CFARepeatPatternDim"},
    {33422, T::Byte, V, "CFAPattern"},
    {50706, T::Byte, 4, "DNGVersion"},
    {50707, T::Byte, 4, "DNGBackwardVersion"},
    {50708, T::Ascii, V, "UniqueCameraModel"},
    {50709, T::Ascii, V, "LocalizedCameraModel"},
    {50710, T::Byte, V, "CFAPlaneColor"},
    {50711, T::Short, 1, "CFALayout"},
    {50712, T::Short, V, "LinearizationTable"},
    {50713, T::Short, 2, "BlackLevelRepeatDim"},
    {50714, T::Rational, V, "BlackLevel"},
    {50715, T::SRational, V, "BlackLevelDeltaH"},
    {50716, T::SRational, V, "BlackLevelDeltaV"},
    {50717, T::Long, V, "WhiteLevel"},
    {50718, T::Rational, 2, "DefaultScale"},
    {50719, T::Rational, 2, "DefaultCropOrigin"},
    {50720, T::Rational, 2, "DefaultCropSize"},
    {50721, T::SRational, V, "ColorMatrix1"},
    {50722, T::SRational, V, "ColorMatrix2"},
    {50723, T::SRational, V, "CameraCalibration1"},
    {50724, T::SRational, V, "CameraCalibration2"},
    {50725, T::SRational, V, "ReductionMatrix1"},
    {50726, T::SRational, V, "ReductionMatrix2"},
    {50727, T::Rational, V, "AnalogBalance"},
    {50728, T::Rational, V, "AsShotNeutral"},
    {50729, T::Rational, 2, "AsShotWhiteXY"},
    {50730, T::SRational, 1, "BaselineExposure"},
    {50731, T::Rational, 1, "BaselineNoise"},
    {50732, T::Rational, 1, "BaselineSharpness"},
    {50733, T::Long, 1, "BayerGreenSplit"},
    {50734, T::Rational, 1, "LinearResponseLimit"},
    {50735, T::Ascii, V, "CameraSerialNumber"},
    {50736, T::Rational, 4, "LensInfo"},
    {50737, T::Rational, 1, "ChromaBlurRadius"},
    {50738, T::Rational, 1, "AntiAliasStrength"},
    {50739, T::Rational, 1, "ShadowScale"},
    {50740, T::Byte, V, "DNGPrivateData"},
    {50741, T::Short, 1, "MakerNoteSafety"},
    {50778, T::Short, 1, "CalibrationIlluminant1"},
    {50779, T::Short, 1, "CalibrationIlluminant2"},
    {50780, T::Rational, 1, "BestQualityScale"},
    {50781, T::Byte, 16, "RawDataUniqueID"},
    {50827, T::Ascii, V, "OriginalRawFileName"},
    {50829, T::Long, 4, "ActiveArea"},
    {50830, T::Long, V, "MaskedAreas"},
    {50879, T::Short, 1, "ColorimetricReference"},
    {50931, T::Ascii, V, "CameraCalibrationSignature"},
    {50932, T::Ascii, V, "ProfileCalibrationSignature"},
    {50933, T::Long, V, "ExtraCameraProfiles"},
    {50934, T::Ascii, V, "AsShotProfileName"},
    {50935, T::Rational, 1, "NoiseReductionApplied"},
    {50936, T::Ascii, V, "ProfileName"},
    {50937, T::Long, V, "ProfileHueSatMapDims"},
    {50938, T::Float, V, "ProfileHueSatMapData1"},
    {50939, T::Float, V, "ProfileHueSatMapData2"},
    {50940, T::Float, V, "ProfileToneCurve"},
    {50941, T::Long, 1, "ProfileEmbedPolicy"},
    {50942, T::Ascii, V, "ProfileCopyright"},
    {50964, T::SRational, V, "ForwardMatrix1"},
    {50965, T::SRational, V, "ForwardMatrix2"},
    {50970, T::Long, 1, "PreviewColorSpace"},
    {50974, T::Long, 2, "SubTileBlockSize"},
    {50975, T::Long, 1, "RowInterleaveFactor"},
    {50981, T::Long, V, "ProfileLookTableDims"},
    {50982, T::Float, V, "ProfileLookTableData"},
    {51008, T::Undefined, V, "OpcodeList1"},
    {51009, T::Undefined, V, "OpcodeList2"},
    {51022, T::Undefined, V, "OpcodeList3"},
    {51041, T::Double, V, "NoiseProfile"},
    {51107, T::Long, 1, "ProfileHueSatMapEncoding"},
    {51108, T::Long, 1, "ProfileLookTableEncoding"},
    {51109, T::SRational, 1, "BaselineExposureOffset"},
    {51110, T::Long, 1, "DefaultBlackRender"},
    {51111, T::Byte, 16, "NewRawImageDigest"},
    {51125, T::Rational, 4, "DefaultUserCrop"},
    {52529, T::Short, 1, "CalibrationIlluminant3"},
    {52530, T::SRational, V, "CameraCalibration3"},
    {52531, T::SRational, V, "ColorMatrix3"},
    {52532, T::SRational, V, "ForwardMatrix3"},
};

std::vector<TIFFFieldInfo>& fieldInfos()
{
    static std::vector<TIFFFieldInfo> infos = [] {
        std::vector<TIFFFieldInfo> v;
        for (const DngTagInfo& t : kTags) {
            TIFFFieldInfo f{};
            f.field_tag = t.code;
            f.field_type = TIFFDataType(t.type);
            f.field_bit = FIELD_CUSTOM;
            f.field_oktochange = 1;
            if (t.type == T::Ascii) {
                f.field_readcount = f.field_writecount = TIFF_VARIABLE;
                f.field_passcount = 0;
            } else if (t.count == kDngVariableCount) {
                f.field_readcount = f.field_writecount = TIFF_VARIABLE2;
                f.field_passcount = 1;
            } else {
                f.field_readcount = f.field_writecount = short(t.count);
                f.field_passcount = 0;
            }
            f.field_name = const_cast<char*>(t.name);
            v.push_back(f);
        }
        return v;
    }();
    return infos;
}

TIFFExtendProc previousExtender = nullptr;

void extendTiff(TIFF* tif)
{
    // libtiff keeps its own definition of any tag it already knows.
    std::vector<TIFFFieldInfo>& infos = fieldInfos();
    TIFFMergeFieldInfo(tif, infos.data(), uint32_t(infos.size()));
    if (previousExtender)
        previousExtender(tif);
}

} // namespace

const DngTagInfo* dngTagTable()
{
    return kTags;
}

int dngTagCount()
{
    return int(sizeof(kTags) / sizeof(kTags[0]));
}

const DngTagInfo* findDngTag(uint16_t code)
{
    for (const DngTagInfo& t : kTags)
        if (t.code == code)
            return &t;
    return nullptr;
}

void registerDngTagsWithTiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        fieldInfos();
        previousExtender = TIFFSetTagExtender(extendTiff);
    });
}

} // namespace dng
} // namespace platform
