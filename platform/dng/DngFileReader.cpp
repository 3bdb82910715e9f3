#include "platform/dng/DngFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "platform/dng/DngCameraProfile.h"
#include "platform/dng/DngError.h"
#include "platform/dng/DngIfdReader.h"
#include "platform/dng/DngOpcodes.h"
#include "platform/dng/DngProfileReader.h"
#include "platform/dng/DngTags.h"
#include "platform/dng/DngWarp.h"

namespace platform {
namespace dng {

namespace {

// Standard TIFF and Exif tags the reader needs besides the DNG ones.
enum : uint16_t
{
    kTagNewSubFileType = 254,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagMake = 271,
    kTagModel = 272,
    kTagStripOffsets = 273,
    kTagOrientation = 274,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagPlanarConfiguration = 284,
    kTagPredictor = 317,
    kTagTileWidth = 322,
    kTagTileLength = 323,
    kTagTileOffsets = 324,
    kTagTileByteCounts = 325,
    kTagSubIfds = 330,
    kTagSampleFormat = 339,
    kTagExifIfd = 34665,
    kTagIsoSpeedRatings = 34855,
    kTagOriginalDefaultFinalSize = 51089,
};

constexpr uint32_t kSubFileMain = 0;
constexpr uint32_t kSubFileTransparencyMask = 4;
constexpr size_t kMaxIfds = 64;
constexpr uint32_t kMaxSubIfds = 32;
constexpr uint32_t kMaxLinearizationTable = 65536;

using Entries = std::vector<DngIfdEntry>;

const DngIfdEntry* findEntry(const Entries& entries, uint16_t tag)
{
    for (const auto& e : entries)
        if (e.tag == tag)
            return &e;
    return nullptr;
}

// A numeric entry whose values lie in the file and that has at least minCount of them.
const DngIfdEntry* numericEntry(const DngIfdReader& r, const Entries& entries, uint16_t tag, uint32_t minCount = 1)
{
    const DngIfdEntry* e = findEntry(entries, tag);
    if (!e || e->count < minCount || !DngIfdReader::isNumericType(e->type) || !r.valuesInRange(*e))
        return nullptr;
    return e;
}

uint32_t integerOr(const DngIfdReader& r, const Entries& entries, uint16_t tag, uint32_t fallback)
{
    const DngIfdEntry* e = numericEntry(r, entries, tag);
    return e ? r.integer(*e, 0) : fallback;
}

std::string textOf(const DngIfdReader& r, const Entries& entries, uint16_t tag)
{
    const DngIfdEntry* e = findEntry(entries, tag);
    if (!e || !r.valuesInRange(*e) || DngIfdReader::typeSize(e->type) != 1)
        return std::string();
    return r.text(*e);
}

// Reals of an entry of exactly count values; empty when absent, of another count or not finite.
std::vector<double> realsOf(const DngIfdReader& r, const Entries& entries, uint16_t tag, uint32_t count)
{
    const DngIfdEntry* e = numericEntry(r, entries, tag, count);
    std::vector<double> out;
    if (!e || e->count != count)
        return out;
    for (uint32_t i = 0; i < count; ++i) {
        const double v = r.real(*e, i);
        if (!std::isfinite(v))
            return {};
        out.push_back(v);
    }
    return out;
}

struct Ifd
{
    uint32_t offset = 0;
    Entries entries;
};

// IFD0's chain and the sub-directories of each, in file order, without repeats.
std::vector<Ifd> collectIfds(const DngIfdReader& r)
{
    std::vector<Ifd> ifds;
    std::vector<uint32_t> seen;
    auto add = [&](uint32_t offset) {
        if (ifds.size() >= kMaxIfds || std::find(seen.begin(), seen.end(), offset) != seen.end())
            return;
        Ifd ifd;
        ifd.offset = offset;
        if (!r.readIfd(offset, ifd.entries))
            return;
        seen.push_back(offset);
        ifds.push_back(std::move(ifd));
    };
    for (uint32_t offset : r.ifdChain(16)) {
        add(offset);
        if (ifds.empty() || ifds.back().offset != offset)
            continue;
        const Entries entries = ifds.back().entries;
        if (const DngIfdEntry* sub = numericEntry(r, entries, kTagSubIfds))
            for (uint32_t i = 0; i < std::min(sub->count, kMaxSubIfds); ++i)
                add(r.integer(*sub, i));
    }
    return ifds;
}

bool readOffsets(const DngIfdReader& r, const Entries& entries, uint16_t tag, uint64_t count,
                 std::vector<uint64_t>& out)
{
    const DngIfdEntry* e = numericEntry(r, entries, tag);
    if (!e || e->count != count)
        return false;
    out.resize(size_t(count));
    for (uint32_t i = 0; i < count; ++i)
        out[i] = r.integer(*e, i);
    return true;
}

bool parseRawIfd(const DngIfdReader& r, size_t fileSize, const Ifd& ifd, DngRawIfd& raw)
{
    const Entries& es = ifd.entries;
    raw.ifdOffset = ifd.offset;
    raw.width = integerOr(r, es, kTagImageWidth, 0);
    raw.height = integerOr(r, es, kTagImageLength, 0);
    raw.samplesPerPixel = integerOr(r, es, kTagSamplesPerPixel, 1);
    raw.compression = integerOr(r, es, kTagCompression, kDngCompressionNone);
    raw.predictor = integerOr(r, es, kTagPredictor, 1);
    raw.photometric = integerOr(r, es, kTagPhotometric, 0);
    raw.planarConfiguration = integerOr(r, es, kTagPlanarConfiguration, 1);
    raw.sampleFormat = integerOr(r, es, kTagSampleFormat, 1);
    if (raw.width == 0 || raw.height == 0 || raw.width > 0x7fffffff || raw.height > 0x7fffffff)
        return false;
    if (raw.samplesPerPixel < 1 || raw.samplesPerPixel > 4)
        return false;
    if (uint64_t(raw.width) * raw.height * raw.samplesPerPixel > DngImage::kMaxSamples)
        return false;
    if (raw.sampleFormat != 1 && raw.sampleFormat != 3)
        return false;
    // Every sample has the same depth.
    const DngIfdEntry* bits = numericEntry(r, es, kTagBitsPerSample);
    if (!bits)
        return false;
    raw.bitsPerSample = r.integer(*bits, 0);
    for (uint32_t i = 1; i < std::min(bits->count, raw.samplesPerPixel); ++i)
        if (r.integer(*bits, i) != raw.bitsPerSample)
            return false;
    if (raw.bitsPerSample < 1 || raw.bitsPerSample > 32)
        return false;
    if (raw.planarConfiguration != 1 && !(raw.planarConfiguration == 2 && raw.samplesPerPixel == 1))
        return false;

    raw.tiled = findEntry(es, kTagTileOffsets) != nullptr;
    if (raw.tiled) {
        raw.tileWidth = integerOr(r, es, kTagTileWidth, 0);
        raw.tileLength = integerOr(r, es, kTagTileLength, 0);
        if (raw.tileWidth == 0 || raw.tileLength == 0 || raw.tileWidth > 0x10000 || raw.tileLength > 0x10000)
            return false;
    } else {
        raw.tileWidth = raw.width;
        raw.tileLength = std::min(integerOr(r, es, kTagRowsPerStrip, raw.height), raw.height);
        if (raw.tileLength == 0)
            return false;
    }
    const uint64_t pieces = uint64_t(raw.tilesAcross()) * raw.tilesDown();
    if (!readOffsets(r, es, raw.tiled ? kTagTileOffsets : kTagStripOffsets, pieces, raw.offsets)
        || !readOffsets(r, es, raw.tiled ? kTagTileByteCounts : kTagStripByteCounts, pieces, raw.byteCounts))
        return false;
    for (size_t i = 0; i < raw.offsets.size(); ++i)
        if (raw.offsets[i] > fileSize || raw.byteCounts[i] > fileSize - raw.offsets[i])
            return false;
    return true;
}

bool parseMosaic(const DngIfdReader& r, const Entries& es, DngMosaicInfo& mosaic)
{
    const DngIfdEntry* dims = numericEntry(r, es, kTagCFARepeatPatternDim, 2);
    const DngIfdEntry* pattern = findEntry(es, kTagCFAPattern);
    if (!dims || dims->count != 2 || !pattern || !r.valuesInRange(*pattern))
        return false;
    mosaic.repeatRows = r.integer(*dims, 0);
    mosaic.repeatCols = r.integer(*dims, 1);
    // The pattern is indexed modulo its size: a repeat of 0 would divide by zero.
    if (mosaic.repeatRows < 1 || mosaic.repeatRows > DngMosaicInfo::kMaxRepeat || mosaic.repeatCols < 1
        || mosaic.repeatCols > DngMosaicInfo::kMaxRepeat)
        return false;
    if (pattern->count != mosaic.repeatRows * mosaic.repeatCols || DngIfdReader::typeSize(pattern->type) != 1)
        return false;
    mosaic.cellColors.resize(pattern->count);
    for (uint32_t i = 0; i < pattern->count; ++i)
        mosaic.cellColors[i] = uint8_t(r.integer(*pattern, i));
    if (const DngIfdEntry* planes = findEntry(es, kTagCFAPlaneColor)) {
        if (!r.valuesInRange(*planes) || planes->count < 1 || planes->count > 4
            || DngIfdReader::typeSize(planes->type) != 1)
            return false;
        mosaic.planeColors.resize(planes->count);
        for (uint32_t i = 0; i < planes->count; ++i)
            mosaic.planeColors[i] = uint8_t(r.integer(*planes, i));
    }
    mosaic.layout = integerOr(r, es, kTagCFALayout, 1);
    mosaic.present = true;
    return true;
}

bool parseLinearization(const DngIfdReader& r, const Entries& es, const DngRawIfd& raw, DngLinearizationInfo& lin)
{
    lin.activeArea = DngRect{0, 0, int32_t(raw.height), int32_t(raw.width)};
    if (const DngIfdEntry* area = numericEntry(r, es, kTagActiveArea, 4)) {
        const uint32_t t = r.integer(*area, 0), l = r.integer(*area, 1), b = r.integer(*area, 2),
                       rt = r.integer(*area, 3);
        if (t >= b || l >= rt || b > raw.height || rt > raw.width)
            return false;
        lin.activeArea = DngRect{int32_t(t), int32_t(l), int32_t(b), int32_t(rt)};
    }
    if (const DngIfdEntry* table = numericEntry(r, es, kTagLinearizationTable)) {
        if (table->count > kMaxLinearizationTable)
            return false;
        lin.linearizationTable.resize(table->count);
        for (uint32_t i = 0; i < table->count; ++i)
            lin.linearizationTable[i] = uint16_t(std::min<uint32_t>(r.integer(*table, i), 65535));
    }
    uint32_t rows = 1, cols = 1;
    if (const DngIfdEntry* repeat = numericEntry(r, es, kTagBlackLevelRepeatDim, 2)) {
        rows = r.integer(*repeat, 0);
        cols = r.integer(*repeat, 1);
        if (rows < 1 || cols < 1 || rows > DngLinearizationInfo::kMaxBlackRepeat
            || cols > DngLinearizationInfo::kMaxBlackRepeat)
            return false;
    }
    lin.setBlackLevelRepeat(rows, cols);
    const uint32_t spp = raw.samplesPerPixel;
    if (const DngIfdEntry* black = numericEntry(r, es, kTagBlackLevel)) {
        const uint32_t full = rows * cols * spp;
        if (black->count != full && black->count != 1)
            return false;
        uint32_t i = 0;
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < cols; ++x)
                for (uint32_t p = 0; p < spp; ++p) {
                    const double v = r.real(*black, black->count == 1 ? 0 : i++);
                    if (!std::isfinite(v))
                        return false;
                    lin.setBlackLevel(y, x, p, v);
                }
    }
    auto deltas = [&](uint16_t tag, int32_t count, std::vector<double>& out) {
        const DngIfdEntry* e = numericEntry(r, es, tag);
        if (!e || e->count != uint32_t(count))
            return true; // absent, or for another size: no deltas
        out.resize(e->count);
        for (uint32_t i = 0; i < e->count; ++i) {
            out[i] = r.real(*e, i);
            if (!std::isfinite(out[i]))
                return false;
        }
        return true;
    };
    if (!deltas(kTagBlackLevelDeltaH, lin.activeArea.width(), lin.blackDeltaH)
        || !deltas(kTagBlackLevelDeltaV, lin.activeArea.height(), lin.blackDeltaV))
        return false;
    const double defaultWhite = raw.sampleFormat == 3 ? 1.0
        : raw.bitsPerSample >= 32                     ? 4294967295.0
                                                      : double((1u << raw.bitsPerSample) - 1);
    for (double& w : lin.whiteLevel)
        w = defaultWhite;
    if (const DngIfdEntry* white = numericEntry(r, es, kTagWhiteLevel)) {
        if (white->count != spp && white->count != 1)
            return false;
        for (uint32_t p = 0; p < spp; ++p) {
            lin.whiteLevel[p] = r.real(*white, white->count == 1 ? 0 : p);
            if (!std::isfinite(lin.whiteLevel[p]))
                return false;
        }
    }
    return true;
}

bool parseOpcodeLists(const DngIfdReader& r, const uint8_t* data, const Entries& es, DngOpcodeList lists[3])
{
    const uint16_t tags[3] = {kTagOpcodeList1, kTagOpcodeList2, kTagOpcodeList3};
    for (int i = 0; i < 3; ++i) {
        const DngIfdEntry* e = findEntry(es, tags[i]);
        if (!e)
            continue;
        if (!r.valuesInRange(*e) || DngIfdReader::typeSize(e->type) != 1)
            return false;
        if (!parseDngOpcodeList(data + e->valueOffset, e->count, lists[i]))
            return false;
    }
    return true;
}

bool parseNegative(const DngIfdReader& r, const uint8_t* data, size_t size, const Entries& ifd0, uint32_t channels,
                   DngFileInfo& info)
{
    DngNegative& n = info.negative;
    n.setColorChannels(channels);
    n.setColorimetricReference(integerOr(r, ifd0, kTagColorimetricReference, 0));
    const int c = int(channels);
    const std::vector<double> cal1 = realsOf(r, ifd0, kTagCameraCalibration1, channels * channels);
    if (!cal1.empty())
        n.setCameraCalibration1(DngMatrix(c, c, cal1.data()));
    const std::vector<double> cal2 = realsOf(r, ifd0, kTagCameraCalibration2, channels * channels);
    if (!cal2.empty())
        n.setCameraCalibration2(DngMatrix(c, c, cal2.data()));
    n.setCameraCalibrationSignature(textOf(r, ifd0, kTagCameraCalibrationSignature));
    auto vectorOf = [&](uint16_t tag) {
        const std::vector<double> v = realsOf(r, ifd0, tag, channels);
        DngVector out;
        if (!v.empty()) {
            out = DngVector(c);
            for (int i = 0; i < c; ++i)
                out[i] = v[size_t(i)];
        }
        return out;
    };
    n.setAnalogBalance(vectorOf(kTagAnalogBalance));
    const DngVector neutral = vectorOf(kTagAsShotNeutral);
    if (!neutral.isEmpty() && neutral.minEntry() > 0.0)
        n.setAsShotNeutral(neutral);
    const std::vector<double> xy = realsOf(r, ifd0, kTagAsShotWhiteXY, 2);
    if (!xy.empty())
        n.setAsShotWhiteXY(DngXY{xy[0], xy[1]});
    const std::vector<double> exposure = realsOf(r, ifd0, kTagBaselineExposure, 1);
    if (!exposure.empty())
        n.setBaselineExposure(exposure[0]);
    const std::vector<double> shadow = realsOf(r, ifd0, kTagShadowScale, 1);
    if (!shadow.empty() && shadow[0] > 0.0)
        n.setShadowScale(shadow[0]);

    uint32_t iso = 0;
    if (const DngIfdEntry* exif = numericEntry(r, ifd0, kTagExifIfd)) {
        Entries exifEntries;
        if (r.readIfd(r.integer(*exif, 0), exifEntries))
            iso = integerOr(r, exifEntries, kTagIsoSpeedRatings, 0);
    }
    if (iso == 0)
        iso = integerOr(r, ifd0, kTagIsoSpeedRatings, 0);
    n.setIsoSpeedRating(iso);

    auto profile = std::make_shared<DngCameraProfile>();
    if (readDngProfileTags(data, size, *profile) && !profile->colorMatrix1().isEmpty())
        n.addProfile(profile);
    return true;
}

} // namespace

uint32_t DngRawIfd::tilesAcross() const
{
    return tileWidth ? uint32_t((uint64_t(width) + tileWidth - 1) / tileWidth) : 0;
}

uint32_t DngRawIfd::tilesDown() const
{
    return tileLength ? uint32_t((uint64_t(height) + tileLength - 1) / tileLength) : 0;
}

std::vector<std::vector<int32_t>> DngMosaicInfo::planePattern() const
{
    std::vector<std::vector<int32_t>> rows;
    for (uint32_t y = 0; y < repeatRows; ++y) {
        std::vector<int32_t> row;
        for (uint32_t x = 0; x < repeatCols; ++x) {
            const uint8_t colour = cellColors[size_t(y) * repeatCols + x];
            const auto it = std::find(planeColors.begin(), planeColors.end(), colour);
            if (it == planeColors.end())
                return {};
            row.push_back(int32_t(it - planeColors.begin()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

DngRect DngFileInfo::defaultCropArea() const
{
    const DngRect& area = linearization.activeArea;
    const double w = area.width(), h = area.height();
    const double sizeH = defaultCropSize[0] > 0.0 ? defaultCropSize[0] : w;
    const double sizeV = defaultCropSize[1] > 0.0 ? defaultCropSize[1] : h;
    auto clampTo = [](double v, double hi) { return int32_t(std::floor(std::min(std::max(v, 0.0), hi) + 0.5)); };
    DngRect crop;
    crop.left = clampTo(defaultCropOrigin[0], w);
    crop.top = clampTo(defaultCropOrigin[1], h);
    crop.right = clampTo(defaultCropOrigin[0] + sizeH, w);
    crop.bottom = clampTo(defaultCropOrigin[1] + sizeV, h);
    if (crop.isEmpty())
        crop = DngRect{0, 0, int32_t(h), int32_t(w)};
    return crop;
}

void DngFileInfo::finalSize(uint32_t& width, uint32_t& height) const
{
    if (originalDefaultFinalSize[0] > 0 && originalDefaultFinalSize[1] > 0) {
        width = originalDefaultFinalSize[0];
        height = originalDefaultFinalSize[1];
        return;
    }
    const DngRect crop = defaultCropArea();
    width = uint32_t(std::max(1.0, std::floor(crop.width() * defaultScale[0] + 0.5)));
    height = uint32_t(std::max(1.0, std::floor(crop.height() * defaultScale[1] + 0.5)));
}

bool dngFileIsBigEndian(const uint8_t* data, size_t size)
{
    return size >= 2 && data[0] == 'M' && data[1] == 'M';
}

bool parseDngOpcodeList(const uint8_t* data, size_t size, DngOpcodeList& list)
{
    auto be32 = [&](size_t at) {
        return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8)
            | uint32_t(data[at + 3]);
    };
    auto be64 = [&](size_t at) {
        const uint64_t bits = (uint64_t(be32(at)) << 32) | be32(at + 4);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    list = DngOpcodeList();
    if (size < 4)
        return false;
    const uint32_t count = be32(0);
    if (count > kMaxOpcodesPerList || uint64_t(count) * 16 > size - 4)
        return false;
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 16)
            return false;
        const uint32_t id = be32(at), flags = be32(at + 8), bytes = be32(at + 12);
        at += 16;
        if (bytes > size - at)
            return false;
        std::shared_ptr<const DngOpcode> opcode;
        if (id == kDngOpcodeWarpRectilinear && bytes >= 4) {
            DngWarpRectilinearParams p;
            p.planes = be32(at);
            if (p.planes >= 1 && p.planes <= DngWarpRectilinearParams::kMaxPlanes
                && bytes == 4 + uint64_t(p.planes) * 48 + 16) {
                size_t v = at + 4;
                for (uint32_t k = 0; k < p.planes; ++k) {
                    for (double& kr : p.radial[k]) {
                        kr = be64(v);
                        v += 8;
                    }
                    for (double& kt : p.tangential[k]) {
                        kt = be64(v);
                        v += 8;
                    }
                }
                p.centreX = be64(v);
                p.centreY = be64(v + 8);
                if (p.isValid())
                    opcode = std::make_shared<DngOpcodeWarpRectilinear>(p, flags);
            }
        }
        if (!opcode && id != kDngOpcodeWarpRectilinear)
            opcode = parseDngOpcodeParams(id, flags, data + at, bytes);
        list.append(opcode ? opcode : std::make_shared<DngOpcode>(id, flags));
        at += bytes;
    }
    return true;
}

bool parseDngFile(const uint8_t* data, size_t size, DngFileInfo& info)
{
    info = DngFileInfo();
    DngIfdReader r;
    if (!r.open(data, size, DngIfdReader::kMagicTiff))
        return false;
    const std::vector<Ifd> ifds = collectIfds(r);
    if (ifds.empty())
        return false;
    const Entries& ifd0 = ifds.front().entries;
    const DngIfdEntry* version = findEntry(ifd0, kTagDNGVersion);
    if (!version || version->count != 4 || !r.valuesInRange(*version) || r.integer(*version, 0) < 1)
        return false;

    const Ifd* main = nullptr;
    for (const Ifd& ifd : ifds) {
        const uint32_t kind = integerOr(r, ifd.entries, kTagNewSubFileType, kSubFileMain);
        const uint32_t photometric = integerOr(r, ifd.entries, kTagPhotometric, 0);
        if (kind == kSubFileTransparencyMask)
            info.hasTransparencyMask = true;
        if (!main && kind == kSubFileMain
            && (photometric == kDngPhotometricCfa || photometric == kDngPhotometricLinearRaw))
            main = &ifd;
    }
    if (!main || !parseRawIfd(r, size, *main, info.raw))
        return false;
    const Entries& es = main->entries;

    uint32_t channels = info.raw.samplesPerPixel;
    if (info.raw.photometric == kDngPhotometricCfa) {
        if (info.raw.samplesPerPixel != 1 || !parseMosaic(r, es, info.mosaic))
            return false;
        channels = uint32_t(info.mosaic.planeColors.size());
    }
    if (!parseLinearization(r, es, info.raw, info.linearization))
        return false;

    const std::vector<double> scale = realsOf(r, es, kTagDefaultScale, 2);
    if (!scale.empty() && scale[0] > 0.0 && scale[1] > 0.0 && scale[0] < 1000.0 && scale[1] < 1000.0) {
        info.defaultScale[0] = scale[0];
        info.defaultScale[1] = scale[1];
    }
    const std::vector<double> origin = realsOf(r, es, kTagDefaultCropOrigin, 2);
    if (!origin.empty()) {
        info.defaultCropOrigin[0] = origin[0];
        info.defaultCropOrigin[1] = origin[1];
    }
    const std::vector<double> cropSize = realsOf(r, es, kTagDefaultCropSize, 2);
    if (!cropSize.empty() && cropSize[0] > 0.0 && cropSize[1] > 0.0) {
        info.defaultCropSize[0] = cropSize[0];
        info.defaultCropSize[1] = cropSize[1];
    }
    if (const DngIfdEntry* final = numericEntry(r, ifd0, kTagOriginalDefaultFinalSize, 2)) {
        info.originalDefaultFinalSize[0] = r.integer(*final, 0);
        info.originalDefaultFinalSize[1] = r.integer(*final, 1);
    }
    if (!parseOpcodeLists(r, data, es, info.opcodeLists))
        return false;

    info.make = textOf(r, ifd0, kTagMake);
    info.model = textOf(r, ifd0, kTagModel);
    info.uniqueCameraModel = textOf(r, ifd0, kTagUniqueCameraModel);
    const uint32_t orientation = integerOr(r, ifd0, kTagOrientation, 1);
    info.orientation = orientation >= 1 && orientation <= 8 ? orientation : 9;
    return parseNegative(r, data, size, ifd0, channels, info);
}

namespace {

// Inflates one strip or tile into exactly expected bytes.
void inflateExactly(const uint8_t* in, uint64_t inBytes, uint8_t* out, size_t expected)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        throwDngError(kDngErrorBadFormat);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(std::min<uint64_t>(inBytes, 0xffffffffu));
    z.next_out = out;
    z.avail_out = uInt(expected);
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || produced != expected)
        throwDngError(kDngErrorBadFormat);
}

float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h >> 15) << 31;
    int32_t exponent = (h >> 10) & 0x1f;
    uint32_t mantissa = h & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            exponent = 1;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            mantissa &= 0x3ff;
            bits = sign | (uint32_t(exponent + 112) << 23) | (mantissa << 13);
        }
    } else {
        bits = sign | (uint32_t(exponent + 112) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// 24-bit floats: sign, 7-bit exponent (bias 63), 16-bit mantissa.
float fp24ToFloat(uint32_t v)
{
    const uint32_t sign = (v >> 23) & 1;
    int32_t exponent = (v >> 16) & 0x7f;
    uint32_t mantissa = v & 0xffff;
    uint32_t bits;
    if (exponent == 0x7f) {
        bits = (sign << 31) | 0x7f800000u | (mantissa << 7);
    } else if (exponent == 0) {
        bits = sign << 31; // denormals are too small to matter for raw data
    } else {
        bits = (sign << 31) | (uint32_t(exponent - 63 + 127) << 23) | (mantissa << 7);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

DngImage readDeflateStage1(const uint8_t* data, size_t size, bool bigEndian, const DngRawIfd& ifd)
{
    if (ifd.compression != kDngCompressionDeflate || ifd.planarConfiguration != 1 || ifd.offsets.empty()
        || ifd.offsets.size() != ifd.byteCounts.size()
        || uint64_t(ifd.tilesAcross()) * ifd.tilesDown() != ifd.offsets.size())
        throwDngError(kDngErrorBadFormat);
    const bool isFloat = ifd.sampleFormat == 3;
    const uint32_t bits = ifd.bitsPerSample;
    if (isFloat ? (bits != 16 && bits != 24 && bits != 32) : (bits != 8 && bits != 16))
        throwDngError(kDngErrorBadFormat);
    const uint32_t predictor = ifd.predictor;
    const bool predictorOk = isFloat ? (predictor == 1 || predictor == 3 || predictor == 34894 || predictor == 34895)
                                     : (predictor == 1 || predictor == 2 || predictor == 34892 || predictor == 34893);
    if (!predictorOk)
        throwDngError(kDngErrorBadFormat);

    const uint32_t spp = ifd.samplesPerPixel;
    const uint32_t bytesPerSample = bits / 8;
    DngImage image(DngRect{0, 0, int32_t(ifd.height), int32_t(ifd.width)}, spp,
                   isFloat         ? kDngPixelTypeFloat
                       : bits == 8 ? kDngPixelTypeByte
                                   : kDngPixelTypeShort);
    const size_t rowSamples = size_t(ifd.tileWidth) * spp;
    const size_t rowBytes = rowSamples * bytesPerSample;
    const uint64_t tileBytes = uint64_t(rowBytes) * ifd.tileLength;
    if (tileBytes > DngImage::kMaxSamples * 4)
        throwDngError(kDngErrorBadFormat);
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    std::vector<float> floats(isFloat ? rowSamples : 0);
    std::vector<uint32_t> ints(isFloat ? 0 : rowSamples);
    const uint32_t across = ifd.tilesAcross();
    const uint32_t factor = predictor == 34892 || predictor == 34894 ? 2
        : predictor == 34893 || predictor == 34895                   ? 4
                                                                     : 1;

    for (size_t t = 0; t < ifd.offsets.size(); ++t) {
        const uint32_t tx = uint32_t(t % across), ty = uint32_t(t / across);
        const uint64_t x0 = uint64_t(tx) * ifd.tileWidth, y0 = uint64_t(ty) * ifd.tileLength;
        // Strips end at the image's last row: the last one may hold fewer rows.
        const uint32_t rows
            = ifd.tiled ? ifd.tileLength : uint32_t(std::min<uint64_t>(ifd.tileLength, ifd.height - y0));
        const size_t expected = size_t(rows) * rowBytes;
        if (ifd.offsets[t] > size || ifd.byteCounts[t] > size - ifd.offsets[t])
            throwDngError(kDngErrorBadFormat);
        inflateExactly(data + ifd.offsets[t], ifd.byteCounts[t], tile.data(), expected);

        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t* src = tile.data() + size_t(y) * rowBytes;
            if (isFloat) {
                // Bytes are in planes of significance (most significant first), each plane
                // differenced along the row with a step of factor pixels.
                const size_t stride = size_t(spp) * factor;
                if (predictor != 1)
                    for (size_t i = stride; i < rowBytes; ++i)
                        src[i] = uint8_t(src[i] + src[i - stride]);
                for (size_t s = 0; s < rowSamples; ++s) {
                    uint32_t v = 0;
                    for (uint32_t b = 0; b < bytesPerSample; ++b) {
                        const uint8_t byte = predictor != 1
                            ? src[b * rowSamples + s]
                            : src[s * bytesPerSample + (bigEndian ? b : bytesPerSample - 1 - b)];
                        v = (v << 8) | byte;
                    }
                    floats[s] = bits == 32 ? [&] {
                        float f;
                        std::memcpy(&f, &v, sizeof f);
                        return f;
                    }()
                                           : bits == 24 ? fp24ToFloat(v)
                                                        : halfToFloat(uint16_t(v));
                }
            } else {
                for (size_t s = 0; s < rowSamples; ++s) {
                    if (bytesPerSample == 1)
                        ints[s] = src[s];
                    else
                        ints[s] = bigEndian ? uint32_t((src[2 * s] << 8) | src[2 * s + 1])
                                            : uint32_t((src[2 * s + 1] << 8) | src[2 * s]);
                }
                if (predictor != 1) {
                    const size_t stride = size_t(spp) * factor;
                    const uint32_t mask = bits == 8 ? 0xffu : 0xffffu;
                    for (size_t s = stride; s < rowSamples; ++s)
                        ints[s] = (ints[s] + ints[s - stride]) & mask;
                }
            }
            const uint64_t yy = y0 + y;
            if (yy >= ifd.height)
                break;
            const size_t columns = size_t(std::min<uint64_t>(ifd.tileWidth, ifd.width - x0));
            const size_t at = (size_t(yy) * ifd.width + size_t(x0)) * spp;
            for (size_t s = 0; s < columns * spp; ++s) {
                if (isFloat)
                    reinterpret_cast<float*>(image.data())[at + s] = floats[s];
                else if (bytesPerSample == 1)
                    image.data()[at + s] = uint8_t(ints[s]);
                else
                    reinterpret_cast<uint16_t*>(image.data())[at + s] = uint16_t(ints[s]);
            }
        }
    }
    return image;
}

} // namespace dng
} // namespace platform
