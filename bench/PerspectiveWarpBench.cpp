// The perspective correction stage as a whole command, and the vignette operator's speed.
//   perspective_warp --corners W H         prints where the four corners of a W x H image go
//                                          (x,y X,Y pairs for a peer's perspective distort)
//   perspective_warp in.tif out.tif        reads a 16-bit RGB TIFF, runs the stage (vertical 40,
//                                          horizontal -20, rotate 3) with 8 image-library
//                                          threads, writes a 16-bit TIFF; stage time to stderr
//   perspective_warp --gradient W H out.tif  writes a 16-bit RGB gradient TIFF (inputs wider
//                                          than the peer's 16K pixel policy allows it to make)
//   perspective_warp --vignette            Mpx/s of each vignette variant on one thread, with
//                                          and without the rough edge, 6000 x 4000 float RGB
// bench/perspective_warp.sh runs it beside ImageMagick.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <tiffio.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/PerspectiveCorrectionStage.h"
#include "GenFilter/filters/PerspectiveGeometry.h"
#include "GenFilter/filters/VignetteOperator.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

MediaParams benchSettings()
{
    MediaParams params;
    params.setValue(paramKey("Tfvp"), 40);
    params.setValue(paramKey("Tfhp"), -20);
    params.setValue(paramKey("Tfrt"), 3.0);
    return params;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int printCorners(int w, int h)
{
    const MediaParams params = benchSettings();
    const cv::Matx33d m = buildPerspectiveMatrix(cv::Rect2d(0, 0, w, h), &params);
    const double xs[] = {0, double(w), double(w), 0}, ys[] = {0, 0, double(h), double(h)};
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d v = m * cv::Vec3d(xs[i], ys[i], 1.0);
        std::printf("%s%g,%g %g,%g", i ? " " : "", xs[i], ys[i], v[0] / v[2], v[1] / v[2]);
    }
    std::printf("\n");
    return 0;
}

int writeGradient(int w, int h, const char* to)
{
    if (w < 1 || h < 1 || w > 100000 || h > 100000)
        return 1;
    TIFF* tif = TIFFOpen(to, "w");
    if (!tif)
        return 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint16_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 3] = uint16_t(65535.0 * (h - 1 - y) / std::max(1, h - 1));
            row[size_t(x) * 3 + 1] = uint16_t(65535.0 * x / std::max(1, w - 1));
            row[size_t(x) * 3 + 2] = uint16_t(65535.0 * y / std::max(1, h - 1));
        }
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y)) < 0) {
            TIFFClose(tif);
            return 1;
        }
    }
    TIFFClose(tif);
    return 0;
}

int warpFile(const char* from, const char* to)
{
    TIFF* in = TIFFOpen(from, "r");
    if (!in)
        return 1;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, config = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &config);
    if (bits != 16 || samples != 3 || config != PLANARCONFIG_CONTIG || width == 0 || height == 0 || width > 100000
        || height > 100000) {
        std::fprintf(stderr, "%s is not a contiguous 16-bit RGB TIFF\n", from);
        TIFFClose(in);
        return 1;
    }
    const IntRect rect(0, 0, int(width), int(height));
    auto input = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), rect,
                                                 4, false);
    input->maxValue = 1;
    std::vector<uint16_t> row(size_t(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(in, row.data(), y) < 0) {
            TIFFClose(in);
            return 1;
        }
        float* p = reinterpret_cast<float*>(input->PixelAddress(0, int(y)));
        for (size_t i = 0; i < row.size(); ++i)
            p[i] = float(row[i]) / 65535.0f;
    }
    TIFFClose(in);

    cv::setNumThreads(8);
    DummyAbortTester never;
    RenderParameters params;
    params.parameters = benchSettings();
    params.abortTester = &never;
    params.input = input;
    params.stageOutputRect = rect;
    ActiveItemRenderCacheInterface cache;
    PerspectiveCorrectionStage stage(nullptr, 0);
    const auto start = std::chrono::steady_clock::now();
    const KSResult result = stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache);
    std::fprintf(stderr, "stage %.3f s\n", seconds(start));
    if (result != kKSResultSuccess || !params.output)
        return 1;

    TIFF* tif = TIFFOpen(to, "w");
    if (!tif)
        return 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    for (uint32_t y = 0; y < height; ++y) {
        const float* p = reinterpret_cast<const float*>(params.output->PixelAddress(0, int(y)));
        for (size_t i = 0; i < row.size(); ++i) {
            const float v = std::fmin(std::fmax(p[i], 0.0f), 1.0f);
            row[i] = uint16_t(std::floor(v * 65535.0f + 0.5f));
        }
        if (TIFFWriteScanline(tif, row.data(), y) < 0) {
            TIFFClose(tif);
            return 1;
        }
    }
    TIFFClose(tif);
    return 0;
}

// A hashed jitter standing in for the film-look lattice noise: about its cost per sample.
struct HashField
{
    unsigned seed;
    float valueAt(const int point[2]) const
    {
        unsigned h = unsigned(point[0]) * 73856093u ^ unsigned(point[1]) * 19349663u ^ seed;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return (float(h & 0xffff) / 65535.0f - 0.5f) * 8.0f;
    }
};

int vignetteSpeed()
{
    const IntRect rect(0, 0, 6000, 4000);
    using Variant = void (*)(const KSImageBuffer&, KSImageBuffer&, const IntRect&, const HashField&, const HashField&,
                             const VignetteShape&, bool, const VignetteTone&, ProgressUpdateSink*, AbortTester*);
    struct Named
    {
        const char* name;
        Variant run;
        bool alpha;
        float amount;
    };
    const Named variants[] = {
        {"darken", &VignetteOperator::darken<HashField>, false, 0.6f},
        {"darkenWithAlpha", &VignetteOperator::darkenWithAlpha<HashField>, true, 0.6f},
        {"lighten", &VignetteOperator::lighten<HashField>, false, -0.6f},
        {"lightenWithAlpha", &VignetteOperator::lightenWithAlpha<HashField>, true, -0.6f},
    };
    const HashField nx{1}, ny{2};
    for (const Named& v : variants) {
        KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, v.alpha, kColorSpaceProPhoto), rect, 4, false);
        for (int y = 0; y < rect.bottom; ++y) {
            float* p = reinterpret_cast<float*>(image.PixelAddress(0, y));
            for (int i = 0; i < rect.right * image.organization.channelCount; ++i)
                p[i] = 0.25f + 0.5f * float((i + y) % 97) / 97.0f;
        }
        VignetteShape shape;
        shape.centerX = 3000;
        shape.centerY = 2000;
        const float factor = VignetteOperator::sizeFactor(20.0f);
        shape.scaleX = factor / 3000.0f;
        shape.scaleY = factor / 2000.0f;
        shape.amount = v.amount;
        const VignetteTone tone{3, 0.5f};
        for (bool distort : {false, true}) {
            double best = 1e9;
            for (int run = 0; run < 3; ++run) {
                const auto start = std::chrono::steady_clock::now();
                v.run(image, image, rect, nx, ny, shape, distort, tone, nullptr, nullptr);
                best = std::min(best, seconds(start));
            }
            std::printf("%-17s %-11s %7.1f Mpx/s\n", v.name, distort ? "rough edge" : "smooth", 24.0 / best);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--corners") == 0)
        return printCorners(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc >= 5 && std::strcmp(argv[1], "--gradient") == 0)
        return writeGradient(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (argc >= 2 && std::strcmp(argv[1], "--vignette") == 0)
        return vignetteSpeed();
    if (argc >= 3)
        return warpFile(argv[1], argv[2]);
    std::fprintf(stderr,
                 "usage: perspective_warp in.tif out.tif | --corners W H | --gradient W H out.tif | --vignette\n");
    return 1;
}
