// One whole defringe job, timed by DefringeBench.sh beside rawtherapee-cli: reads a 16-bit RGB
// TIFF, converts it to float ProPhoto, runs the defringe stage over the whole image in 8 strips
// and writes a 16-bit RGB TIFF. Usage:
//   defringe_bench --write-tiff=<path> [width height]   a test image with coloured edges
//   defringe_bench <in.tif> <out.tif> <size | off>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/DefringeStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

bool writeTiff(const char* path, int width, int height, const std::vector<uint16_t>& samples)
{
    TIFF* tiff = TIFFOpen(path, "w");
    if (tiff == nullptr)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uint16_t*>(samples.data() + size_t(y) * size_t(width) * 3), y, 0) == 1;
    TIFFClose(tiff);
    return ok;
}

bool readTiff(const char* path, int& width, int& height, std::vector<uint16_t>& samples)
{
    TIFF* tiff = TIFFOpen(path, "r");
    if (tiff == nullptr)
        return false;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
    bool ok = spp == 3 && bps == 16 && w > 0 && h > 0 && w < 100000 && h < 100000;
    if (ok) {
        width = int(w);
        height = int(h);
        samples.resize(size_t(w) * size_t(h) * 3);
        for (uint32_t y = 0; y < h && ok; ++y)
            ok = TIFFReadScanline(tiff, samples.data() + size_t(y) * size_t(w) * 3, y, 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// Dark purple-fringed blocks on a bright ground, so that strong edges lie everywhere.
std::vector<uint16_t> testImage(int width, int height)
{
    std::vector<uint16_t> samples(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t* p = samples.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const bool block = ((x / 97) + (y / 83)) % 2 == 0;
            const bool fringe = !block && ((x % 97) < 3 || (y % 83) < 3);
            p[0] = block ? 6000 : fringe ? 40000 : 52000;
            p[1] = block ? 5000 : fringe ? 20000 : 54000;
            p[2] = block ? 7000 : fringe ? 50000 : 50000;
        }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strncmp(argv[1], "--write-tiff=", 13) == 0) {
        const int width = argc > 3 ? std::atoi(argv[2]) : 6000;
        const int height = argc > 3 ? std::atoi(argv[3]) : 4000;
        return writeTiff(argv[1] + 13, width, height, testImage(width, height)) ? 0 : 1;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <in.tif> <out.tif> <size | off>\n", argv[0]);
        return 2;
    }
    int width = 0, height = 0;
    std::vector<uint16_t> samples;
    if (!readTiff(argv[1], width, height, samples)) {
        std::fprintf(stderr, "cannot read %s as 16-bit RGB\n", argv[1]);
        return 1;
    }
    const IntRect bounds(0, 0, width, height);
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 bounds, 4, false);
    for (int y = 0; y < height; ++y) {
        float* row = reinterpret_cast<float*>(image->PixelAddress(0, y));
        const uint16_t* in = samples.data() + size_t(y) * size_t(width) * 3;
        for (int i = 0; i < width * 3; ++i)
            row[i] = float(in[i]) / 65535.0f;
    }

    const std::string size = argv[3];
    DummyAbortTester abort;
    RenderParameters params;
    params.abortTester = &abort;
    params.tileCount = 8;
    params.outputBounds = bounds;
    params.stageOutputRect = bounds;
    params.input = image;
    params.parameters.setValue(paramKey("DFel"), size != "off");
    params.parameters.setValue(paramKey("DFfr"),
                               QStringLiteral(R"({"enabled":true,"saturation":0.2,"sensitivity":0.2,"size":%1})")
                                   .arg(size == "off" ? "3" : size.c_str()));
    DefringeStage stage(nullptr);
    ActiveItemRenderCacheInterface cache;
    if (stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache) != kKSResultSuccess
        || !params.output) {
        std::fprintf(stderr, "the defringe stage failed\n");
        return 1;
    }
    const KSImageBuffer& out = *params.output;
    for (int y = 0; y < height; ++y) {
        const float* row = reinterpret_cast<const float*>(out.PixelAddress(0, y));
        uint16_t* dst = samples.data() + size_t(y) * size_t(width) * 3;
        for (int i = 0; i < width * 3; ++i)
            dst[i] = uint16_t(std::clamp(row[i], 0.0f, 1.0f) * 65535.0f + 0.5f);
    }
    return writeTiff(argv[2], width, height, samples) ? 0 : 1;
}
