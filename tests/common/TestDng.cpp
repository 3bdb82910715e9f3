#include "common/TestDng.h"

#include <memory>

#include <QFile>

#include <tiffio.h>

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
