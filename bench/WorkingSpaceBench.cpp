// Brings one 16-bit sRGB TIFF into the working space: the unpack stage (float ProPhoto), then
// the temperature/tint stage (temperature +30, tint -10, no detail) into linear ProPhoto, and
// writes the float result as a TIFF. Prints each step's time.
//
//   working_space <in.tif> <out.tif> [--threads=N]   N strips on N pool threads (default 1)
//   working_space --write-tiff=<path> [WxH]           synthetic 16-bit sRGB TIFF (6000x4000)
//   working_space --write-profile <path>              the built-in ProPhoto profile as ICC

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThreadPool>
#include <tiffio.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/TempTintDetailStage.h"
#include "GenFilter/filters/UnpackStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool writeSyntheticTiff(const char* path, int width, int height)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; ok && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[3 * size_t(x)] = uint16_t(30000 + 20000 * std::sin(x * 0.01));
            row[3 * size_t(x) + 1] = uint16_t(30000 + 20000 * std::sin(y * 0.013 + 1.0));
            row[3 * size_t(x) + 2] = uint16_t(30000 + 15000 * std::cos((x + y) * 0.007));
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

std::shared_ptr<KSImageBuffer> readTiff16(const char* path)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return nullptr;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, spp = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (bits != 16 || spp != 3 || planar != PLANARCONFIG_CONTIG || width == 0 || height == 0 || width > 100000
        || height > 100000) {
        TIFFClose(tif);
        return nullptr;
    }
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB),
                                                 IntRect(0, 0, int(width), int(height)), 2, false);
    image->maxValue = 65535;
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, image->PixelAddress(0, int(y)), y, 0) != 1) {
            TIFFClose(tif);
            return nullptr;
        }
    }
    TIFFClose(tif);
    return image;
}

bool writeTiffFloat(const KSImageBuffer& image, const char* path)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    const int width = image.bounds.Width();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.bounds.Height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<float> row(size_t(width) * 3);
    bool ok = true;
    for (int y = image.bounds.top; ok && y < image.bounds.bottom; ++y) {
        const auto* p = reinterpret_cast<const float*>(image.PixelAddress(image.bounds.left, y));
        for (int x = 0; x < width; ++x)
            std::memcpy(&row[size_t(x) * 3], p + size_t(x) * size_t(image.pixelStride), 3 * sizeof(float));
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y - image.bounds.top), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strncmp(argv[1], "--write-tiff=", 13) == 0) {
        int w = 6000, h = 4000;
        if (argc >= 3 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2)
            return 2;
        return writeSyntheticTiff(argv[1] + 13, w, h) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-profile") == 0) {
        const IccBytes bytes = ColorManager::serializeProfile(ColorManager::instance().builtInProfile(1003));
        FILE* f = std::fopen(argv[2], "wb");
        if (!f || !bytes)
            return 1;
        const bool ok = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
        return std::fclose(f) == 0 && ok ? 0 : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: working_space <in.tif> <out.tif> [--threads=N]\n");
        return 2;
    }
    int threads = 1;
    if (argc >= 4 && std::sscanf(argv[3], "--threads=%d", &threads) != 1)
        return 2;
    threads = std::max(1, threads);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    auto start = Clock::now();
    std::shared_ptr<KSImageBuffer> source = readTiff16(argv[1]);
    if (!source) {
        std::fprintf(stderr, "cannot read %s as 16-bit RGB TIFF\n", argv[1]);
        return 1;
    }
    const double readMs = msSince(start);

    StrovanRenderPipeline pipeline;
    UnpackStage unpack(&pipeline);
    TempTintDetailStage tempTint(&pipeline, 0, false);
    DummyAbortTester abort;
    RenderParameters params;
    params.abortTester = &abort;
    params.tileCount = threads;
    params.parameters.setValue(paramKey("CFte"), 30.0);
    params.parameters.setValue(paramKey("CFti"), -10.0);
    params.parameters.setValue(paramKey("CFde"), false);
    params.input = source;
    params.sourceView = source;
    params.stageOutputRect = source->bounds;
    ActiveItemRenderCacheInterface cache;
    auto sink = std::make_shared<DummyProgressUpdateSink>();

    start = Clock::now();
    if (unpack.Process(params, sink, cache) != kKSResultSuccess || !params.output)
        return 1;
    const double unpackMs = msSince(start);
    params.input = params.output;
    params.output.reset();
    start = Clock::now();
    if (tempTint.Process(params, sink, cache) != kKSResultSuccess || !params.output)
        return 1;
    const double tempTintMs = msSince(start);
    start = Clock::now();
    if (!writeTiffFloat(*params.output, argv[2]))
        return 1;
    const double writeMs = msSince(start);
    std::printf("threads %d read %.0f ms unpack %.0f ms temp/tint %.0f ms write %.0f ms\n", threads, readMs, unpackMs,
                tempTintMs, writeMs);
    return 0;
}
