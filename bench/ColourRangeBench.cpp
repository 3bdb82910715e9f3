// The colour-range mask of a whole float ProPhoto TIFF: load, compute the mask of a hue and
// chroma restriction at one sensitivity in 8 strips on every thread (one zone per strip, as
// the mask stage does), write the float mask. Prints the mask time in ms and ms per megapixel
// (median of 3) and the load and write times. "copy" as the sensitivity loads and writes the
// image without a mask, the driver's own load-and-save to take off the whole-command figure.
// "make" writes a 6000 x 4000 float ProPhoto test image to in.tif instead.
// "once" after the sensitivity computes the mask once, for timing the whole command.
// Usage: ColourRangeBench in.tif out.tif (0..10 [once] | copy | make)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "FrameworkLib/mediaitems/LCHzone.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSRect.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

PixelOrganization proPhoto()
{
    return PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto);
}

std::unique_ptr<KSImageBuffer> readTiff(const char* path)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return nullptr;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0, format = 0, planar = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    std::unique_ptr<KSImageBuffer> image;
    if (spp == 3 && bps == 32 && format == SAMPLEFORMAT_IEEEFP && planar == PLANARCONFIG_CONTIG && w > 0 && h > 0) {
        image = std::make_unique<KSImageBuffer>(proPhoto(), IntRect(0, 0, int(w), int(h)), 4, false);
        for (uint32_t y = 0; y < h && image; ++y)
            if (TIFFReadScanline(tif, image->PixelAddress(0, int(y)), y) < 0)
                image.reset();
    }
    TIFFClose(tif);
    return image;
}

bool writeTiff(const char* path, const KSImageBuffer& image, int channels)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.bounds.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.bounds.Height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(32));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    bool ok = true;
    for (int y = image.bounds.top; y < image.bounds.bottom && ok; ++y)
        ok = TIFFWriteScanline(tif, image.PixelAddress(image.bounds.left, y), uint32_t(y - image.bounds.top)) >= 0;
    TIFFClose(tif);
    return ok;
}

// A smooth colour field with some noise: every hue, a range of chroma and lightness.
std::unique_ptr<KSImageBuffer> makeImage()
{
    const int w = 6000, h = 4000;
    auto image = std::make_unique<KSImageBuffer>(proPhoto(), IntRect(0, 0, w, h), 4, false);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<float*>(image->PixelAddress(0, y));
        for (int x = 0; x < w; ++x) {
            const float a = 6.2831855f * float(x) / float(w);
            const float v = 0.2f + 0.6f * float(y) / float(h);
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = (float(seed >> 8) / 16777216.0f - 0.5f) * 0.02f;
                const float s = 0.5f + 0.4f * std::cos(a + 2.0943951f * float(c));
                p[3 * x + c] = std::clamp(v * s + noise, 0.0f, 1.0f);
            }
        }
    }
    return image;
}

template <typename Work> void inStrips(const IntRect& bounds, int strips, int threads, Work work)
{
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < std::min(threads, strips); ++t) {
        pool.emplace_back([&] {
            for (int s = next++; s < strips; s = next++) {
                const int top = bounds.top + bounds.Height() * s / strips;
                const int bottom = bounds.top + bounds.Height() * (s + 1) / strips;
                work(IntRect(bounds.left, top, bounds.right, bottom));
            }
        });
    }
    for (auto& th : pool)
        th.join();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: ColourRangeBench in.tif out.tif (0..10 [once] | copy | make)\n");
        return 2;
    }
    const std::string mode = argv[3];
    if (mode == "make")
        return writeTiff(argv[1], *makeImage(), 3) ? 0 : 1;

    auto start = Clock::now();
    const std::unique_ptr<KSImageBuffer> in = readTiff(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s as a 32-bit float RGB TIFF\n", argv[1]);
        return 1;
    }
    std::printf("load: %.1f ms\n", msSince(start));
    if (mode == "copy") {
        start = Clock::now();
        const bool ok = writeTiff(argv[2], *in, 3);
        std::printf("write: %.1f ms\n", msSince(start));
        return ok ? 0 : 1;
    }

    const float sensitivity = std::strtof(argv[3], nullptr);
    LCHpod pod;
    pod.hue.setPoints(0.5f, 1.0f, 2.0f, 2.6f);
    pod.sat.setPoints(0.02f, 0.1f, 0.7f, 0.77f);
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    constexpr int kStrips = 8;
    KSImageBuffer mask(PixelOrganization(ColorModelRGB, 1, false), in->bounds, 4, false);
    const int runs = argc == 5 && std::string(argv[4]) == "once" ? 1 : 3;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        start = Clock::now();
        inStrips(in->bounds, kStrips, threads, [&](const IntRect& r) {
            LCHzone zone(pod);
            zone.setSensitivity(sensitivity);
            const std::shared_ptr<KSImageBuffer> part = zone.computeMask(*in, r);
            if (part)
                mask.CopyFrom(r, *part);
        });
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    const double mp = double(in->bounds.Area()) / 1e6;
    const double median = times[times.size() / 2];
    std::printf("mask sensitivity %g, %d strips on %d threads: %.1f ms, %.2f ms/MP\n", double(sensitivity), kStrips,
                threads, median, median / mp);
    start = Clock::now();
    const bool ok = writeTiff(argv[2], mask, 1);
    std::printf("write: %.1f ms\n", msSince(start));
    return ok ? 0 : 1;
}
