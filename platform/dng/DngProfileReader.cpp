#include "platform/dng/DngProfileReader.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/dng/DngIfdReader.h"
#include "platform/dng/DngTags.h"

namespace platform {
namespace dng {

namespace {

struct MapDims
{
    uint32_t hue = 0;
    uint32_t sat = 0;
    uint32_t val = 1;
};

// What the tags of one directory say, before it becomes a profile.
struct ProfileTags
{
    int channels = 0;
    std::string uniqueCameraModel, name, signature, copyright;
    uint32_t illuminant1 = 0, illuminant2 = 0;
    DngMatrix colorMatrix1, colorMatrix2, forwardMatrix1, forwardMatrix2, reductionMatrix1, reductionMatrix2;
    MapDims hueSatDims, lookDims;
    DngHueSatMap hueSatMap1, hueSatMap2, lookTable;
    uint32_t hueSatEncoding = 0, lookEncoding = 0, embedPolicy = 0, defaultBlackRender = 0;
    double baselineExposureOffset = 0.0;
    std::vector<DngCurvePoint> toneCurve;
};

bool isTextType(uint16_t type)
{
    return DngIfdReader::typeSize(type) == 1;
}

// A rows x cols matrix from the entry's values; false (tag passed over) for another count
// or a value that is not finite.
bool readMatrix(const DngIfdReader& r, const DngIfdEntry& e, int rows, int cols, DngMatrix& out)
{
    if (rows < 1 || cols < 1 || e.count != uint32_t(rows * cols))
        return false;
    DngMatrix m(rows, cols);
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k) {
            const double v = r.real(e, uint32_t(j * cols + k));
            if (!std::isfinite(v))
                return false;
            m(j, k) = v;
        }
    out = m;
    return true;
}

void readDims(const DngIfdReader& r, const DngIfdEntry& e, MapDims& dims)
{
    if (e.count != 2 && e.count != 3)
        return;
    dims.hue = r.integer(e, 0);
    dims.sat = r.integer(e, 1);
    dims.val = e.count == 3 ? r.integer(e, 2) : 1;
    if (dims.val == 0)
        dims.val = 1;
}

// Map data: H*S*V*3 floats, or H*(S-1)*V*3 without the s = 0 column (which the map then
// extrapolates). Data of another count, or for dimensions no map can have, is passed over.
void readMapData(const DngIfdReader& r, const DngIfdEntry& e, const MapDims& dims, DngHueSatMap& out)
{
    if (dims.hue < 1 || dims.sat < 2)
        return;
    const uint64_t cells = uint64_t(dims.hue) * dims.sat * dims.val;
    if (cells > DngHueSatMap::kMaxEntries)
        return;
    const uint64_t full = cells * 3;
    const uint64_t withoutGrey = uint64_t(dims.hue) * (dims.sat - 1) * dims.val * 3;
    uint32_t firstSat;
    if (e.count == full)
        firstSat = 0;
    else if (e.count == withoutGrey)
        firstSat = 1;
    else
        return;
    DngHueSatMap map;
    map.setDivisions(dims.hue, dims.sat, dims.val);
    uint32_t i = 0;
    for (uint32_t v = 0; v < dims.val; ++v)
        for (uint32_t h = 0; h < dims.hue; ++h)
            for (uint32_t s = firstSat; s < dims.sat; ++s) {
                DngHueSatMap::Entry entry;
                entry.hueShift = r.float32(e, i++);
                entry.satScale = r.float32(e, i++);
                entry.valScale = r.float32(e, i++);
                map.setEntry(h, s, v, entry);
            }
    out = map;
}

bool isProfileTag(uint16_t tag)
{
    switch (tag) {
    case kTagUniqueCameraModel:
    case kTagColorMatrix1:
    case kTagColorMatrix2:
    case kTagForwardMatrix1:
    case kTagForwardMatrix2:
    case kTagReductionMatrix1:
    case kTagReductionMatrix2:
    case kTagCalibrationIlluminant1:
    case kTagCalibrationIlluminant2:
    case kTagProfileCalibrationSignature:
    case kTagProfileName:
    case kTagProfileCopyright:
    case kTagProfileHueSatMapDims:
    case kTagProfileHueSatMapData1:
    case kTagProfileHueSatMapData2:
    case kTagProfileLookTableDims:
    case kTagProfileLookTableData:
    case kTagProfileToneCurve:
    case kTagProfileEmbedPolicy:
    case kTagProfileHueSatMapEncoding:
    case kTagProfileLookTableEncoding:
    case kTagDefaultBlackRender:
    case kTagBaselineExposureOffset: return true;
    default: return false;
    }
}

// One entry into the tags; false when the file cannot be read on.
bool parseEntry(const DngIfdReader& r, const DngIfdEntry& e, ProfileTags& t)
{
    if (!isProfileTag(e.tag))
        return true;
    if (!r.valuesInRange(e))
        return false;
    const uint16_t tag = e.tag;
    const bool numeric = DngIfdReader::isNumericType(e.type);
    const bool isFloat = e.type == uint16_t(DngTagType::Float);
    switch (tag) {
    case kTagUniqueCameraModel:
        if (isTextType(e.type))
            t.uniqueCameraModel = r.text(e);
        break;
    case kTagProfileName:
        if (isTextType(e.type))
            t.name = r.text(e);
        break;
    case kTagProfileCalibrationSignature:
        if (isTextType(e.type))
            t.signature = r.text(e);
        break;
    case kTagProfileCopyright:
        if (isTextType(e.type))
            t.copyright = r.text(e);
        break;
    case kTagColorMatrix1:
    case kTagColorMatrix2: {
        if (!numeric)
            break;
        bool first = false;
        if (t.channels == 0) {
            const uint32_t n = e.count / 3;
            t.channels = int(n < uint32_t(DngMatrix::kMaxSize) ? n : uint32_t(DngMatrix::kMaxSize));
            first = true;
        }
        if (t.channels <= 1)
            break;
        // A second matrix met before any first one stands in for the first.
        DngMatrix& target = (tag == kTagColorMatrix1 || first) ? t.colorMatrix1 : t.colorMatrix2;
        readMatrix(r, e, t.channels, 3, target);
        break;
    }
    case kTagForwardMatrix1:
    case kTagForwardMatrix2:
    case kTagReductionMatrix1:
    case kTagReductionMatrix2: {
        if (!numeric || t.channels <= 1)
            break;
        DngMatrix& target = tag == kTagForwardMatrix1 ? t.forwardMatrix1
            : tag == kTagForwardMatrix2               ? t.forwardMatrix2
            : tag == kTagReductionMatrix1             ? t.reductionMatrix1
                                                      : t.reductionMatrix2;
        readMatrix(r, e, 3, t.channels, target);
        break;
    }
    case kTagCalibrationIlluminant1:
    case kTagCalibrationIlluminant2:
    case kTagProfileEmbedPolicy:
    case kTagProfileHueSatMapEncoding:
    case kTagProfileLookTableEncoding:
    case kTagDefaultBlackRender: {
        if (!numeric || e.count != 1)
            break;
        const uint32_t v = r.integer(e, 0);
        if (tag == kTagCalibrationIlluminant1)
            t.illuminant1 = v;
        else if (tag == kTagCalibrationIlluminant2)
            t.illuminant2 = v;
        else if (tag == kTagProfileEmbedPolicy)
            t.embedPolicy = v;
        else if (tag == kTagProfileHueSatMapEncoding)
            t.hueSatEncoding = v;
        else if (tag == kTagProfileLookTableEncoding)
            t.lookEncoding = v;
        else
            t.defaultBlackRender = v;
        break;
    }
    case kTagBaselineExposureOffset:
        if (numeric && e.count == 1) {
            const double v = r.real(e, 0);
            if (std::isfinite(v))
                t.baselineExposureOffset = v;
        }
        break;
    case kTagProfileHueSatMapDims:
        if (numeric)
            readDims(r, e, t.hueSatDims);
        break;
    case kTagProfileLookTableDims:
        if (numeric)
            readDims(r, e, t.lookDims);
        break;
    case kTagProfileHueSatMapData1:
        if (isFloat)
            readMapData(r, e, t.hueSatDims, t.hueSatMap1);
        break;
    case kTagProfileHueSatMapData2:
        if (isFloat)
            readMapData(r, e, t.hueSatDims, t.hueSatMap2);
        break;
    case kTagProfileLookTableData:
        if (isFloat)
            readMapData(r, e, t.lookDims, t.lookTable);
        break;
    case kTagProfileToneCurve: {
        if (!isFloat || e.count < 4 || e.count % 2 != 0)
            break;
        const uint32_t points = e.count / 2;
        if (points > kMaxToneCurvePoints)
            return false;
        std::vector<DngCurvePoint> curve(points);
        for (uint32_t i = 0; i < points; ++i) {
            curve[i].x = r.float32(e, 2 * i);
            curve[i].y = r.float32(e, 2 * i + 1);
        }
        t.toneCurve.swap(curve);
        break;
    }
    default: break;
    }
    return true;
}

std::string trimmedTrailingBlanks(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool readProfileIfd(const DngIfdReader& r, uint32_t offset, DngCameraProfile& profile)
{
    std::vector<DngIfdEntry> entries;
    if (!r.readIfd(offset, entries) || entries.empty())
        return false;
    ProfileTags t;
    for (const DngIfdEntry& e : entries)
        if (!parseEntry(r, e, t))
            return false;

    DngCameraProfile p;
    p.setUniqueCameraModelRestriction(trimmedTrailingBlanks(t.uniqueCameraModel));
    p.setName(t.name);
    p.setCopyright(t.copyright);
    p.setEmbedPolicy(t.embedPolicy);
    p.setCalibrationIlluminant1(t.illuminant1);
    p.setColorMatrix1(t.colorMatrix1);
    p.setForwardMatrix1(t.forwardMatrix1);
    p.setReductionMatrix1(t.reductionMatrix1);
    if (!t.colorMatrix2.isEmpty()) {
        p.setCalibrationIlluminant2(t.illuminant2);
        p.setColorMatrix2(t.colorMatrix2);
        p.setForwardMatrix2(t.forwardMatrix2);
        p.setReductionMatrix2(t.reductionMatrix2);
    }
    p.setCalibrationSignature(t.signature);
    p.setHueSatMap1(t.hueSatMap1);
    p.setHueSatMap2(t.hueSatMap2);
    p.setHueSatMapEncoding(t.hueSatEncoding);
    p.setLookTable(t.lookTable);
    p.setLookTableEncoding(t.lookEncoding);
    p.setToneCurve(t.toneCurve);
    p.setBaselineExposureOffset(t.baselineExposureOffset);
    p.setDefaultBlackRender(t.defaultBlackRender);
    profile = p;
    return true;
}

} // namespace

bool readCameraProfileFile(const uint8_t* data, size_t size, DngCameraProfile& profile)
{
    DngIfdReader r;
    if (!r.open(data, size, DngIfdReader::kMagicCameraProfile))
        return false;
    return readProfileIfd(r, r.firstIfdOffset(), profile);
}

bool readDngProfileTags(const uint8_t* data, size_t size, DngCameraProfile& profile)
{
    DngIfdReader r;
    if (!r.open(data, size, DngIfdReader::kMagicTiff))
        return false;
    return readProfileIfd(r, r.firstIfdOffset(), profile);
}

} // namespace dng
} // namespace platform
