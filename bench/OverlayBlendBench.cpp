// The overlay blend kernels as a whole job: reads two 16-bit RGB TIFFs of the same size,
// composites the second as a Multiply layer (opacity 0.25, protect off) into the first held as
// floats, and writes a 16-bit TIFF, printing each step; then the kernel's megapixels per second
// for every blend mode on one thread (median of --runs).
// Usage: overlay_blend <a.tif> <b.tif> <out.tif> [--runs=<n> (3)]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "FrameworkLib/LayerComposition/OverlayBlendKernels.h"
#include "kslib/KSImageBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A 16-bit RGB TIFF as rows of samples.
struct Picture
{
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> samples;
};

bool readTiff(const char* path, Picture& picture)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (tif == nullptr)
        return false;
    uint16_t bits = 0, channels = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &picture.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &picture.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    bool ok = bits == 16 && channels == 3 && planar == PLANARCONFIG_CONTIG && picture.width > 0 && picture.height > 0
        && picture.width <= 100000 && picture.height <= 100000;
    if (ok) {
        picture.samples.resize(size_t(picture.width) * picture.height * 3);
        for (uint32_t y = 0; y < picture.height && ok; ++y)
            ok = TIFFReadScanline(tif, picture.samples.data() + size_t(y) * picture.width * 3, y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

bool writeTiff(const char* path, const KSImageBuffer& image)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (tif == nullptr)
        return false;
    const int width = image.bounds.Width(), height = image.bounds.Height();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint16_t> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        const auto* in = reinterpret_cast<const float*>(image.PixelAddress(0, y));
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint16_t(std::lround(std::clamp(in[i], 0.0f, 1.0f) * 65535.0f));
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

std::shared_ptr<KSImageBuffer> floatImage(const Picture& p)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 IntRect(0, 0, int(p.width), int(p.height)), 4, false);
    for (uint32_t y = 0; y < p.height; ++y) {
        auto* out = reinterpret_cast<float*>(image->PixelAddress(0, int(y)));
        const uint16_t* in = p.samples.data() + size_t(y) * p.width * 3;
        for (size_t i = 0; i < size_t(p.width) * 3; ++i)
            out[i] = float(in[i]) / 65535.0f;
    }
    return image;
}

// Overlay textures hold 32768 as 1.0.
std::shared_ptr<KSImageBuffer> texture(const Picture& p)
{
    auto t = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                             IntRect(0, 0, int(p.width), int(p.height)), 2, false);
    for (uint32_t y = 0; y < p.height; ++y) {
        auto* out = reinterpret_cast<uint16_t*>(t->PixelAddress(0, int(y)));
        const uint16_t* in = p.samples.data() + size_t(y) * p.width * 3;
        for (size_t i = 0; i < size_t(p.width) * 3; ++i)
            out[i] = uint16_t((uint32_t(in[i]) * 32768u + 32767u) / 65535u);
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        else
            files.push_back(arg);
    }
    if (files.size() != 3) {
        std::fprintf(stderr, "usage: %s a.tif b.tif out.tif [--runs=n]\n", argv[0]);
        return 2;
    }
    auto start = Clock::now();
    Picture a, b;
    if (!readTiff(files[0].c_str(), a) || !readTiff(files[1].c_str(), b) || a.width != b.width
        || a.height != b.height) {
        std::fprintf(stderr, "need two 16-bit RGB TIFFs of one size\n");
        return 1;
    }
    std::printf("read: %.1f ms\n", msSince(start));
    start = Clock::now();
    auto image = floatImage(a);
    auto layer = texture(b);
    std::printf("convert: %.1f ms\n", msSince(start));
    const IntRect rect = image->bounds;
    start = Clock::now();
    blendOverlayRgb(*layer, *image, rect, {0, 0}, {0.5f, 0.5f}, 1, 0.0f, 0.25f);
    std::printf("blend (Multiply, 0.25): %.1f ms\n", msSince(start));
    start = Clock::now();
    if (!writeTiff(files[2].c_str(), *image)) {
        std::fprintf(stderr, "cannot write %s\n", files[2].c_str());
        return 1;
    }
    std::printf("write: %.1f ms\n", msSince(start));

    const double megapixels = double(rect.Width()) * double(rect.Height()) / 1e6;
    for (int mode = 0; mode <= 9; ++mode) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            start = Clock::now();
            blendOverlayRgb(*layer, *image, rect, {0, 0}, {0.5f, 0.5f}, mode, 0.0f, 0.25f);
            times.push_back(msSince(start));
        }
        std::sort(times.begin(), times.end());
        std::printf("mode %d: %.1f Mpx/s\n", mode, megapixels / (times[times.size() / 2] / 1000.0));
    }
    return 0;
}
