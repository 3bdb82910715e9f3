// A cube LUT over a whole 16-bit RGB TIFF, step by step: load, convert to float, apply the
// table in 8 strips on every thread (kind 0 in place with both interpolations, and kinds 2
// and 3), convert to 16-bit and write. Each apply is the median of 3 runs on a fresh copy.
// With a kind and an interpolation (0 trilinear, 1 tetrahedral) it applies only that one, for
// timing the whole command beside a peer tool (see lut3d_vs_ffmpeg.sh).
// Usage: ColorLutBench in.tif lut.cube out.tif [kind interpolation]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <tiffio.h>

#include <QString>

#include "FrameworkLib/color/CubeLUT.h"
#include "Rendering/Halide/ColorLutTransform.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
#include "kslib/KSRect.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Image16
{
    int width = 0;
    int height = 0;
    std::vector<uint16_t> samples; // RGB interleaved
};

bool readTiff(const char* path, Image16& image)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return false;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    bool ok = spp == 3 && bps == 16 && planar == PLANARCONFIG_CONTIG && w > 0 && h > 0;
    if (ok) {
        image.width = int(w);
        image.height = int(h);
        image.samples.resize(size_t(w) * h * 3);
        for (uint32_t y = 0; y < h && ok; ++y)
            ok = TIFFReadScanline(tif, image.samples.data() + size_t(y) * w * 3, y) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

bool writeTiff(const char* path, const Image16& image)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    bool ok = true;
    for (int y = 0; y < image.height && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint16_t*>(image.samples.data()) + size_t(y) * image.width * 3,
                               uint32_t(y))
            >= 0;
    TIFFClose(tif);
    return ok;
}

// Every strip of the image on a thread of its own, at most `threads` at once.
template <typename Work> void inStrips(const KSImageBuffer& image, int strips, int threads, Work work)
{
    std::atomic<int> next{0};
    const int height = image.bounds.Height();
    std::vector<std::thread> pool;
    for (int t = 0; t < std::min(threads, strips); ++t) {
        pool.emplace_back([&] {
            for (int s = next++; s < strips; s = next++) {
                const int top = image.bounds.top + height * s / strips;
                const int bottom = image.bounds.top + height * (s + 1) / strips;
                work(IntRect(image.bounds.left, top, image.bounds.right, bottom));
            }
        });
    }
    for (auto& th : pool)
        th.join();
}

struct Config
{
    int kind;
    int tetrahedral;
};

const char* interpolationName(int tetrahedral)
{
    return tetrahedral ? "tetrahedral" : "trilinear";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: ColorLutBench in.tif lut.cube out.tif [kind interpolation]\n");
        return 2;
    }
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    constexpr int kStrips = 8;

    auto start = Clock::now();
    Image16 in;
    if (!readTiff(argv[1], in)) {
        std::fprintf(stderr, "cannot read %s as a 16-bit RGB TIFF\n", argv[1]);
        return 1;
    }
    std::printf("load 16-bit TIFF %dx%d: %.1f ms\n", in.width, in.height, msSince(start));

    CubeLUT cube;
    ColorLutTransform lut;
    if (cube.readCube(QString::fromLocal8Bit(argv[2])) != CubeLUT::OK || !lut.loadFromCube(cube)) {
        std::fprintf(stderr, "cannot load %s as a cube LUT\n", argv[2]);
        return 1;
    }

    start = Clock::now();
    const PixelOrganization rgb(ColorModelRGB, 3, false);
    KSImageBuffer original(rgb, IntRect(0, 0, in.width, in.height), 4, false);
    inStrips(original, kStrips, threads, [&](const IntRect& r) {
        for (int y = r.top; y < r.bottom; ++y) {
            const uint16_t* s = in.samples.data() + size_t(y) * in.width * 3;
            float* d = reinterpret_cast<float*>(original.PixelAddress(0, y));
            for (int i = 0; i < in.width * 3; ++i)
                d[i] = float(s[i]) * (1.0f / 65535.0f);
        }
    });
    std::printf("to float: %.1f ms\n", msSince(start));

    std::vector<Config> configs;
    if (argc == 6)
        configs.push_back({std::atoi(argv[4]), std::atoi(argv[5])});
    else
        configs = {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
    const int runs = argc == 6 ? 1 : 3;

    KSImageBuffer work(rgb, original.bounds, 4, false);
    const size_t bytes = size_t(original.rowBytes) * size_t(in.height);
    for (const Config& c : configs) {
        lut.setKernelKind(c.kind);
        lut.setTetrahedral(c.tetrahedral);
        std::vector<double> ms;
        for (int run = 0; run < runs; ++run) {
            std::memcpy(work.data, original.data, bytes);
            std::atomic<bool> ok{true};
            start = Clock::now();
            inStrips(work, kStrips, threads, [&](const IntRect& r) {
                auto strip = KSImageBuffer::borrowedView(work, r);
                if (!lut.apply(*strip, *strip))
                    ok = false;
            });
            ms.push_back(msSince(start));
            if (!ok) {
                std::fprintf(stderr, "kind %d refused the image\n", c.kind);
                return 1;
            }
        }
        std::sort(ms.begin(), ms.end());
        std::printf("apply %u^%d kind %d %s in place, %d strips on %d threads: %.1f ms\n", lut.lutSize, lut.lutType,
                    c.kind, interpolationName(c.tetrahedral), kStrips, threads, ms[ms.size() / 2]);
    }

    start = Clock::now();
    Image16 out;
    out.width = in.width;
    out.height = in.height;
    out.samples.resize(in.samples.size());
    inStrips(work, kStrips, threads, [&](const IntRect& r) {
        for (int y = r.top; y < r.bottom; ++y) {
            const float* s = reinterpret_cast<const float*>(work.PixelAddress(0, y));
            uint16_t* d = out.samples.data() + size_t(y) * in.width * 3;
            for (int i = 0; i < in.width * 3; ++i) {
                const float v = s[i] * 65535.0f + 0.5f;
                d[i] = uint16_t(v > 0.0f ? (v < 65535.0f ? v : 65535.0f) : 0.0f);
            }
        }
    });
    std::printf("to 16-bit: %.1f ms\n", msSince(start));
    start = Clock::now();
    if (!writeTiff(argv[3], out)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("write 16-bit TIFF: %.1f ms\n", msSince(start));
    return 0;
}
