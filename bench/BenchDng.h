#pragma once

// A one-IFD, uncompressed 16-bit colour-filter-array DNG of a synthetic mosaic, for the peer
// tools to read the same pixels the benchmarks work on.

#include <cstdint>
#include <vector>

#include <tiffio.h>

struct CfaDngFields
{
    int width = 0;
    int height = 0;
    uint16_t patternSize = 2; // the pattern is patternSize x patternSize
    std::vector<uint8_t> cfa; // the pattern's colours (0 red, 1 green, 2 blue), row by row
    float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float asShotNeutral[3] = {1, 1, 1};
    uint32_t whiteLevel = 65535;
};

// sample(x, y) gives the mosaic value at x, y. False when the file cannot be written.
template <typename Sample> bool writeCfaDng(const char* path, const CfaDngFields& d, Sample sample)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    const uint8_t version[4] = {1, 4, 0, 0};
    const uint16_t dims[2] = {d.patternSize, d.patternSize};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(d.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(d.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803); // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tif, TIFFTAG_MAKE, "Strovan");
    TIFFSetField(tif, TIFFTAG_MODEL, "Synthetic mosaic");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Strovan Synthetic mosaic");
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dims);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, int(d.cfa.size()), d.cfa.data());
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, d.colorMatrix);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, d.asShotNeutral);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &d.whiteLevel);
    std::vector<uint16_t> row(size_t(d.width));
    bool ok = true;
    for (int y = 0; ok && y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x)
            row[size_t(x)] = sample(x, y);
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}
