#include "common/TestDng.h"
#include "common/TestIfdBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QFile>

#include <tiffio.h>
#include <zlib.h>

#include "platform/dng/DngTags.h"

namespace testutils {

namespace {

using namespace platform::dng;

// Rational and float arrays go to libtiff in the width its field definition asks for.
bool setRealArray(TIFF* tif, uint32_t tag, const std::vector<double>& values)
{
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (!field)
        return false;
    const bool passCount = TIFFFieldPassCount(field);
    const int size = TIFFFieldSetGetSize(field);
    std::vector<float> f(values.begin(), values.end());
    const void* data = size == 8 ? static_cast<const void*>(values.data()) : static_cast<const void*>(f.data());
    if (passCount) {
        if (TIFFFieldSetGetCountSize(field) == 2)
            return TIFFSetField(tif, tag, uint16_t(values.size()), data) == 1;
        return TIFFSetField(tif, tag, uint32_t(values.size()), data) == 1;
    }
    if (values.size() == 1)
        return TIFFSetField(tif, tag, values[0]) == 1;
    return TIFFSetField(tif, tag, data) == 1;
}

template <typename T> bool setArray(TIFF* tif, uint32_t tag, const std::vector<T>& values)
{
    const TIFFField* field = TIFFFieldWithTag(tif, tag);
    if (!field)
        return false;
    if (!TIFFFieldPassCount(field))
        return TIFFSetField(tif, tag, values.data()) == 1;
    if (TIFFFieldSetGetCountSize(field) == 2)
        return TIFFSetField(tif, tag, uint16_t(values.size()), values.data()) == 1;
    return TIFFSetField(tif, tag, uint32_t(values.size()), values.data()) == 1;
}

} // namespace

uint16_t testDngPixel(int x, int y)
{
    return uint16_t(1000 + 100 * y + x);
}

bool writeTestDng(const QString& path, const TestDngSpec& spec)
{
    registerDngTagsWithTiff();
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(QFile::encodeName(path).constData(), "w"), TIFFClose);
    if (!tif)
        return false;
    TIFF* t = tif.get();
    bool ok = true;
    ok = ok && TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    ok = ok && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(spec.width));
    ok = ok && TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(spec.height));
    ok = ok && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    ok = ok && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    ok = ok && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    ok = ok && TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    ok = ok && TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(spec.height));
    ok = ok && TIFFSetField(t, TIFFTAG_MAKE, spec.make.c_str());
    ok = ok && TIFFSetField(t, TIFFTAG_MODEL, spec.model.c_str());

    const uint8_t version[4] = {1, 4, 0, 0};
    ok = ok && TIFFSetField(t, kTagDNGVersion, version);
    ok = ok && TIFFSetField(t, kTagDNGBackwardVersion, version);
    ok = ok && TIFFSetField(t, kTagUniqueCameraModel, (spec.make + " " + spec.model).c_str());

    const std::vector<uint16_t> repeat = {uint16_t(spec.cfaRows), uint16_t(spec.cfaCols)};
    ok = ok && setArray(t, kTagCFARepeatPatternDim, repeat);
    ok = ok && setArray(t, kTagCFAPattern, spec.cfaPattern);
    ok = ok && setArray(t, kTagCFAPlaneColor, std::vector<uint8_t>{0, 1, 2});
    ok = ok && TIFFSetField(t, kTagCFALayout, 1);

    const std::vector<uint16_t> blackRepeat = {uint16_t(spec.blackRepeatRows), uint16_t(spec.blackRepeatCols)};
    ok = ok && setArray(t, kTagBlackLevelRepeatDim, blackRepeat);
    ok = ok && setRealArray(t, kTagBlackLevel, spec.blackLevels);
    ok = ok && setArray(t, kTagWhiteLevel, std::vector<uint32_t>{spec.whiteLevel});
    if (!spec.linearizationTable.empty())
        ok = ok && setArray(t, kTagLinearizationTable, spec.linearizationTable);
    if (spec.activeArea[2] > 0) {
        const std::vector<uint32_t> area(spec.activeArea, spec.activeArea + 4);
        ok = ok && setArray(t, kTagActiveArea, area);
    }

    ok = ok && setRealArray(t, kTagColorMatrix1, spec.colorMatrix1);
    ok = ok && TIFFSetField(t, kTagCalibrationIlluminant1, spec.illuminant1);
    if (!spec.colorMatrix2.empty()) {
        ok = ok && setRealArray(t, kTagColorMatrix2, spec.colorMatrix2);
        ok = ok && TIFFSetField(t, kTagCalibrationIlluminant2, spec.illuminant2);
    }
    if (!spec.asShotNeutral.empty())
        ok = ok && setRealArray(t, kTagAsShotNeutral, spec.asShotNeutral);
    else if (spec.asShotWhiteXY[0] > 0 && spec.asShotWhiteXY[1] > 0)
        ok = ok && setRealArray(t, kTagAsShotWhiteXY, {spec.asShotWhiteXY[0], spec.asShotWhiteXY[1]});
    if (!ok)
        return false;

    std::vector<uint16_t> row(size_t(spec.width));
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x)
            row[size_t(x)] = spec.pixel ? spec.pixel(x, y) : testDngPixel(x, y);
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) != 1)
            return false;
    }
    return TIFFWriteDirectory(t) == 1;
}

} // namespace testutils

namespace testutils {

namespace {

using ifdbytes::IfdBuilder;
using ifdbytes::put16;
using ifdbytes::put32;

// Bit writer of the JPEG entropy-coded segment: most significant bit first, 0xFF stuffed.
class BitWriter
{
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = uint8_t((acc_ << 1) | ((bits >> i) & 1));
            if (++n_ == 8)
                flushByte();
        }
    }
    void finish()
    {
        while (n_ != 0)
            put(1, 1);
    }

private:
    void flushByte()
    {
        out_.push_back(acc_);
        if (acc_ == 0xff)
            out_.push_back(0);
        acc_ = 0;
        n_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint8_t acc_ = 0;
    int n_ = 0;
};

void marker(std::vector<uint8_t>& out, uint8_t m, const std::vector<uint8_t>& payload)
{
    out.push_back(0xff);
    out.push_back(m);
    out.push_back(uint8_t((payload.size() + 2) >> 8));
    out.push_back(uint8_t(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace

std::vector<uint8_t> encodeLosslessJpeg(const std::vector<uint16_t>& samples, int width, int height)
{
    std::vector<uint8_t> out = {0xff, 0xd8};
    marker(out, 0xc3, {16, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
    // Seventeen categories, each a 5-bit code.
    std::vector<uint8_t> dht = {0x00, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t s = 0; s <= 16; ++s)
        dht.push_back(s);
    marker(out, 0xc4, dht);
    marker(out, 0xda, {1, 1, 0x00, 1, 0, 0}); // predictor 1, no point transform
    BitWriter bits(out);
    int firstOfRow = 1 << 15;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int value = samples[size_t(y) * size_t(width) + size_t(x)];
            int predicted;
            if (x == 0) {
                predicted = firstOfRow;
                firstOfRow = value;
            } else {
                predicted = samples[size_t(y) * size_t(width) + size_t(x - 1)];
            }
            const int diff = value - predicted;
            int category = 0;
            while (category < 16 && (std::abs(diff) >> category) != 0)
                ++category;
            bits.put(uint32_t(category), 5);
            if (category > 0 && category < 16)
                bits.put(uint32_t(diff > 0 ? diff : diff + (1 << category) - 1), category);
        }
    bits.finish();
    out.push_back(0xff);
    out.push_back(0xd9);
    return out;
}

std::vector<uint8_t> buildTestDng(const TestDngSpec& spec, const TestDngLayout& layout)
{
    const uint32_t w = uint32_t(spec.width), h = uint32_t(spec.height);
    std::vector<uint16_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = spec.pixel ? spec.pixel(int(x), int(y)) : testDngPixel(int(x), int(y));

    const bool tiled = layout.tileWidth > 0 && layout.tileLength > 0;
    const uint32_t pieceW = tiled ? layout.tileWidth : w;
    const uint32_t pieceH = tiled ? layout.tileLength : (layout.rowsPerStrip ? std::min(layout.rowsPerStrip, h) : h);
    const uint32_t across = (w + pieceW - 1) / pieceW, down = (h + pieceH - 1) / pieceH;
    const uint32_t factor = layout.predictor == 34892 || layout.predictor == 34894 ? 2
        : layout.predictor == 34893 || layout.predictor == 34895                   ? 4
                                                                                   : 1;
    std::vector<std::vector<uint8_t>> pieces;
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx) {
            const uint32_t rows = tiled ? pieceH : std::min(pieceH, h - ty * pieceH);
            std::vector<uint16_t> values(size_t(rows) * pieceW, 0);
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < pieceW; ++x) {
                    const uint32_t gx = tx * pieceW + x, gy = ty * pieceH + y;
                    if (gx < w && gy < h)
                        values[size_t(y) * pieceW + x] = pixels[size_t(gy) * w + gx];
                }
            if (layout.compression == 7) {
                pieces.push_back(encodeLosslessJpeg(values, int(pieceW), int(rows)));
                continue;
            }
            std::vector<uint8_t> raw;
            for (uint32_t y = 0; y < rows; ++y) {
                const uint16_t* row = values.data() + size_t(y) * pieceW;
                if (layout.floatSamples) {
                    std::vector<uint8_t> planes(size_t(pieceW) * 4);
                    for (uint32_t x = 0; x < pieceW; ++x) {
                        const float f = float(row[x]) / 65535.0f;
                        uint32_t bitsOf;
                        std::memcpy(&bitsOf, &f, 4);
                        for (uint32_t b = 0; b < 4; ++b) {
                            const uint8_t byte = uint8_t(bitsOf >> (24 - 8 * b));
                            if (layout.predictor == 1) // plain little-endian floats
                                planes[size_t(x) * 4 + (3 - b)] = byte;
                            else // byte planes, most significant first
                                planes[size_t(b) * pieceW + x] = byte;
                        }
                    }
                    if (layout.predictor != 1)
                        for (size_t i = planes.size() - 1; i >= factor; --i)
                            planes[i] = uint8_t(planes[i] - planes[i - factor]);
                    raw.insert(raw.end(), planes.begin(), planes.end());
                } else {
                    std::vector<uint16_t> d(row, row + pieceW);
                    if (layout.predictor != 1)
                        for (size_t i = d.size() - 1; i >= factor; --i)
                            d[i] = uint16_t(row[i] - row[i - factor]);
                    for (uint16_t v : d)
                        put16(raw, v);
                }
            }
            if (layout.compression == 8) {
                uLongf size = compressBound(uLong(raw.size()));
                std::vector<uint8_t> packed(size);
                compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 6);
                packed.resize(size);
                pieces.push_back(packed);
            } else {
                pieces.push_back(raw);
            }
        }

    IfdBuilder ifd;
    ifd.longs(254, {0});
    ifd.longs(256, {w});
    ifd.longs(257, {h});
    ifd.shorts(258, {layout.floatSamples ? 32u : 16u});
    ifd.shorts(259, {layout.compression});
    ifd.shorts(262, {32803});
    ifd.ascii(271, spec.make);
    ifd.ascii(272, spec.model);
    if (layout.orientation)
        ifd.shorts(274, {uint32_t(layout.orientation)});
    ifd.shorts(277, {1});
    ifd.shorts(284, {1});
    if (layout.predictor != 1)
        ifd.shorts(317, {layout.predictor});
    if (tiled) {
        ifd.longs(322, {pieceW});
        ifd.longs(323, {pieceH});
    } else {
        ifd.longs(278, {pieceH});
    }
    if (layout.floatSamples && !layout.integer32)
        ifd.shorts(339, {3});
    ifd.shorts(33421, {uint32_t(spec.cfaRows), uint32_t(spec.cfaCols)});
    ifd.bytes(33422, spec.cfaPattern);
    ifd.bytes(50706, {1, 4, 0, 0});
    ifd.bytes(50707, {1, 1, 0, 0});
    ifd.ascii(50708, spec.make + " " + spec.model);
    ifd.bytes(50710, {0, 1, 2});
    ifd.shorts(50711, {1});
    if (!spec.linearizationTable.empty())
        ifd.shorts(50712, std::vector<uint32_t>(spec.linearizationTable.begin(), spec.linearizationTable.end()));
    ifd.shorts(50713, {uint32_t(spec.blackRepeatRows), uint32_t(spec.blackRepeatCols)});
    if (layout.floatSamples) {
        std::vector<double> black;
        for (double b : spec.blackLevels)
            black.push_back(b / 65535.0);
        ifd.rationals(50714, black);
    } else {
        ifd.rationals(50714, spec.blackLevels);
        ifd.longs(50717, {spec.whiteLevel});
    }
    if (layout.defaultScale[0] > 0)
        ifd.rationals(50718, {layout.defaultScale[0], layout.defaultScale[1]});
    if (layout.cropSize[0] > 0) {
        ifd.rationals(50719, {layout.cropOrigin[0], layout.cropOrigin[1]});
        ifd.rationals(50720, {layout.cropSize[0], layout.cropSize[1]});
    }
    if (!layout.omitColorMatrix) {
        ifd.rationals(50721, spec.colorMatrix1, true);
        ifd.shorts(50778, {spec.illuminant1});
    }
    if (!spec.asShotNeutral.empty())
        ifd.rationals(50728, spec.asShotNeutral);
    if (spec.activeArea[2] > 0)
        ifd.longs(50829, std::vector<uint32_t>(spec.activeArea, spec.activeArea + 4));
    if (!layout.opcodeList2.empty())
        ifd.bytes(51009, layout.opcodeList2, 7);
    if (layout.originalFinalSize[0] > 0)
        ifd.longs(51089, {layout.originalFinalSize[0], layout.originalFinalSize[1]});
    return ifd.build(tiled ? 324 : 273, tiled ? 325 : 279, pieces);
}

bool writeBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace testutils
