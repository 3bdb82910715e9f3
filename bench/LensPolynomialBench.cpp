// Whole command: reads a 16-bit RGB TIFF, corrects it with runLensCorrection through a
// polynomial record (ptlens kind: c1 0, c2 -0.05, c3 0) in 8 tiles and writes a 16-bit
// TIFF. bench/LensPolynomialBench.sh times it beside ImageMagick's barrel distortion.
// Usage: LensPolynomialBench in.tif out.tif
#include <cstdio>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "FrameworkLib/lenscorrection/LensCorrection.h"
#include "FrameworkLib/lenscorrection/LensCorrectionPipeline.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "kslib/KSImage.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: LensPolynomialBench in.tif out.tif\n");
        return 1;
    }
    TIFF* in = TIFFOpen(argv[1], "r");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, config = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &config);
    if (bits != 16 || samples != 3 || config != PLANARCONFIG_CONTIG || width == 0 || height == 0 || width > 100000
        || height > 100000) {
        std::fprintf(stderr, "%s is not a contiguous 16-bit RGB TIFF\n", argv[1]);
        TIFFClose(in);
        return 1;
    }
    const IntRect rect(0, 0, int(width), int(height));
    auto source
        = std::make_shared<Image<unsigned short>>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceNone), rect);
    source->maxValue = 65535;
    for (uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(in, source->PixelPtr(0, int(y)), y) < 0) {
            std::fprintf(stderr, "read error in row %u\n", y);
            TIFFClose(in);
            return 1;
        }
    TIFFClose(in);

    const auto record = LensCorrection::fromPolynomial({0, 0, 0.0f, -0.05f, 0.0f, 4});
    const auto out = runLensCorrection(source, rect, MediaParams(), 8, record, nullptr, nullptr);
    if (!out) {
        std::fprintf(stderr, "correction failed\n");
        return 1;
    }

    TIFF* tif = TIFFOpen(argv[2], "w");
    if (!tif)
        return 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<unsigned short> row(size_t(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned short* p = reinterpret_cast<const unsigned short*>(out->PixelAddress(0, int(y)));
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = p[i];
        if (TIFFWriteScanline(tif, row.data(), y) < 0) {
            TIFFClose(tif);
            return 1;
        }
    }
    TIFFClose(tif);
    return 0;
}
