#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

#include <tiffio.h>

// What a test TIFF holds: a gradient of the given layout, written by libtiff.
struct TestTiff
{
    int width = 8;
    int height = 6;
    int samples = 3;
    int bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    int planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
    std::vector<uint16_t> extraSamples;
    int maxSampleValue = -1; // written when not negative
    int orientation = 0; // written when not 0
    int subfileType = -1; // written when not negative
    int rowsPerStrip = 4; // -1: one strip
    QByteArray icc;
    QByteArray photoshop; // image resource blocks
};

// Sample c of pixel (x, y) as the test files store it.
inline uint32_t tiffTestSample(int x, int y, int c, int bits)
{
    const uint32_t v = uint32_t(x * 7 + y * 13 + c * 50) & 0xFF;
    if (bits == 16)
        return v * 257 + uint32_t(c);
    return bits >= 8 ? v : v & ((1u << bits) - 1);
}

inline void storeTestSample(std::vector<unsigned char>& row, size_t index, int bits, uint32_t v)
{
    switch (bits) {
    case 8: row[index] = uint8_t(v); break;
    case 16: reinterpret_cast<uint16_t*>(row.data())[index] = uint16_t(v); break;
    case 32: reinterpret_cast<uint32_t*>(row.data())[index] = v; break;
    default: break; // packed layouts keep zeros: only their refusal is tested
    }
}

inline int tiffSilentHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

inline bool writeTestTiff(const QString& path, const TestTiff& spec)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffSilentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffSilentHandler, nullptr);
    TIFF* tiff = TIFFOpenExt(QFile::encodeName(path).constData(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(spec.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(spec.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spec.samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(spec.bits));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(spec.photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(spec.planar));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(spec.compression));
    if (!spec.extraSamples.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(spec.extraSamples.size()), spec.extraSamples.data());
    if (spec.maxSampleValue >= 0)
        TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE, uint16_t(spec.maxSampleValue));
    if (spec.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(spec.orientation));
    if (spec.subfileType >= 0)
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(spec.subfileType));
    if (!spec.icc.isEmpty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(spec.icc.size()), spec.icc.constData());
    if (!spec.photoshop.isEmpty())
        TIFFSetField(tiff, TIFFTAG_PHOTOSHOP, uint32_t(spec.photoshop.size()), spec.photoshop.constData());
    std::vector<uint16_t> palette(size_t(1) << std::min(spec.bits, 16), 0);
    if (spec.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tiff, TIFFTAG_COLORMAP, palette.data(), palette.data(), palette.data());
    if (spec.photometric == PHOTOMETRIC_YCBCR && spec.compression == COMPRESSION_JPEG)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);

    const int planes = spec.planar == PLANARCONFIG_SEPARATE ? spec.samples : 1;
    const int perPixel = spec.planar == PLANARCONFIG_SEPARATE ? 1 : spec.samples;
    bool ok = true;
    if (spec.tiled) {
        const int tile = 32; // libtiff 4.5 reads uncompressed tiles under 1 KiB only when mapped
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(tile));
        const size_t bytes = size_t(std::max(spec.bits / 8, 1));
        for (int ty = 0; ty < spec.height && ok; ty += tile) {
            for (int tx = 0; tx < spec.width && ok; tx += tile) {
                std::vector<unsigned char> data(size_t(tile * tile * perPixel) * bytes, 0);
                for (int y = 0; y < tile; ++y)
                    for (int x = 0; x < tile; ++x)
                        for (int c = 0; c < perPixel; ++c)
                            storeTestSample(data, size_t((y * tile + x) * perPixel + c), spec.bits,
                                            tiffTestSample(tx + x, ty + y, c, spec.bits));
                ok = TIFFWriteTile(tiff, data.data(), uint32_t(tx), uint32_t(ty), 0, 0) >= 0;
            }
        }
    } else {
        const int rows = spec.rowsPerStrip < 0     ? spec.height
            : spec.compression == COMPRESSION_JPEG ? 16
                                                   : spec.rowsPerStrip;
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
        std::vector<unsigned char> row(size_t(TIFFScanlineSize64(tiff)) + 16, 0);
        for (int plane = 0; plane < planes && ok; ++plane) {
            for (int y = 0; y < spec.height && ok; ++y) {
                for (int x = 0; x < spec.width; ++x)
                    for (int c = 0; c < perPixel; ++c)
                        storeTestSample(row, size_t(x * perPixel + c), spec.bits,
                                        tiffTestSample(x, y, plane + c, spec.bits));
                ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), uint16_t(plane)) >= 0;
            }
        }
    }
    TIFFClose(tiff);
    return ok;
}

// Opens a written file to look at its tags; null when it does not open.
struct TiffTags
{
    TIFF* tiff = nullptr;

    explicit TiffTags(const QString& path)
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, tiffSilentHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, tiffSilentHandler, nullptr);
        // "c": the tags as written, without libtiff cutting a single plain strip into small ones.
        tiff = TIFFOpenExt(QFile::encodeName(path).constData(), "rmc", options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffTags()
    {
        if (tiff)
            TIFFClose(tiff);
    }
    TiffTags(const TiffTags&) = delete;
    TiffTags& operator=(const TiffTags&) = delete;

    // A 16-bit tag, or -1 when absent.
    int short16(uint32_t tag) const
    {
        uint16_t v = 0;
        return tiff && TIFFGetField(tiff, tag, &v) ? int(v) : -1;
    }
    long long long32(uint32_t tag) const
    {
        uint32_t v = 0;
        return tiff && TIFFGetField(tiff, tag, &v) ? (long long)v : -1;
    }
    double real(uint32_t tag) const
    {
        float v = 0;
        return tiff && TIFFGetField(tiff, tag, &v) ? double(v) : -1.0;
    }
    QByteArray text(uint32_t tag) const
    {
        const char* v = nullptr;
        return tiff && TIFFGetField(tiff, tag, &v) && v ? QByteArray(v) : QByteArray();
    }
    // Byte-array tags with a 32-bit count (ICC profile, Photoshop resources).
    QByteArray bytes(uint32_t tag) const
    {
        uint32_t count = 0;
        void* data = nullptr;
        return tiff && TIFFGetField(tiff, tag, &count, &data) && data
            ? QByteArray(static_cast<const char*>(data), int(count))
            : QByteArray();
    }
    bool hasExtraSamples() const
    {
        uint16_t count = 0;
        uint16_t* values = nullptr;
        return tiff && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &values) && count > 0;
    }
};

// The entry of a tag with one SHORT or LONG value in the first directory of a little-endian
// file: its byte offset, or -1. The value sits 8 bytes into the entry.
inline int inlineEntry(const QByteArray& tiff, int tag)
{
    const auto u16 = [&](int i) { return int(uchar(tiff[i])) | (int(uchar(tiff[i + 1])) << 8); };
    const auto u32 = [&](int i) { return uint32_t(u16(i)) | (uint32_t(u16(i + 2)) << 16); };
    if (tiff.size() < 8 || tiff.left(2) != "II")
        return -1;
    const int directory = int(u32(4));
    if (directory + 2 > tiff.size())
        return -1;
    const int count = u16(directory);
    for (int k = 0; k < count && directory + 2 + 12 * (k + 1) <= tiff.size(); ++k) {
        const int entry = directory + 2 + 12 * k;
        if (u16(entry) == tag && u32(entry + 4) == 1 && (u16(entry + 2) == 3 || u16(entry + 2) == 4))
            return entry;
    }
    return -1;
}

inline uint32_t inlineValue(const QByteArray& tiff, int entry)
{
    const bool isShort = uchar(tiff[entry + 2]) == 3;
    uint32_t v = 0;
    for (int b = isShort ? 1 : 3; b >= 0; --b)
        v = (v << 8) | uchar(tiff[entry + 8 + b]);
    return v;
}

inline void setInlineValue(QByteArray& tiff, int entry, uint32_t value)
{
    const bool isShort = uchar(tiff[entry + 2]) == 3;
    for (int b = 0; b < (isShort ? 2 : 4); ++b)
        tiff[entry + 8 + b] = char((value >> (8 * b)) & 0xFF);
}

inline QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
