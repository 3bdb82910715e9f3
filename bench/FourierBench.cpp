// Fourier transforms and the layered bokeh convolution, one thread.
//   FourierBench                 forward + spectrum product + backward of three channels at
//                                1072^2 and 1080^2 with fresh and cached plans; the layered
//                                convolution of one 512^2 tile of a 4000 x 3000 image at amount
//                                100, zoom 0 and 100. Median of 3.
//   FourierBench --convolve tile.tif kernel.tif out.tif
//                                one 3-band float tile convolved (circularly) with one
//                                single-band float kernel of the same size, as a whole command
//                                (fourier_vs_vips.sh times it beside vips freqmult).
//   FourierBench --fixtures tile.tif kernel.tif size radius
//                                writes the two inputs of --convolve.
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "GenFilter/filters/BokehConvolution.h"
#include "GenFilter/filters/RealFourierPlan.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

double medianMs(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

void fillRandom(SingleChannelImage<float>& img, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (int y = img.bounds.top; y < img.bounds.bottom; ++y)
        for (int x = img.bounds.left; x < img.bounds.right; ++x)
            *img.SamplePtr(x, y) = d(rng);
}

void threeChannels(int n, bool cachedPlans)
{
    const IntRect r(0, 0, n, n);
    std::vector<std::unique_ptr<SingleChannelImage<float>>> ch;
    for (unsigned i = 0; i < 3; ++i) {
        ch.push_back(std::make_unique<SingleChannelImage<float>>(r));
        fillRandom(*ch.back(), i);
    }
    SingleChannelImage<float> k(r), kernelSource(r);
    fillRandom(kernelSource, 9);
    auto once = [&] {
        // The kernel is transformed in place, so every run starts from the same samples.
        std::memcpy(k.Data(), kernelSource.Data(), size_t(n) * size_t(n) * 4);
        RealFourierPlan plan;
        plan.SetUp(r, r);
        plan.Forward(k);
        for (auto& c : ch) {
            plan.Forward(*c);
            RealFourierPlan::MultiplySpectra(*c, k, *c);
            plan.Backward(*c);
        }
    };
    if (!cachedPlans) {
        // Plans are kept per size for the process, so a size is fresh only on its first use:
        // one timed run including the planning.
        const auto start = std::chrono::steady_clock::now();
        once();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%5d^2 three channels, fresh plans:  %8.2f ms (one run)\n", n, ms);
    } else {
        std::printf("%5d^2 three channels, cached plans: %8.2f ms\n", n, medianMs(once));
    }
}

void layered(int zoomPercent)
{
    // Blur radius at depth 0 = amount x 0.01 x D x 0.05 / sqrt(z) with D = 4000.
    const float z = bokehZoomScale(float(zoomPercent));
    const float radius = 100 * 0.01f * 4000 * 0.05f / std::sqrt(z);
    BokehKernel kernel;
    makeBokehKernel(QStringLiteral("Internal&Circle"), 0, 0, 10, float(zoomPercent), false, radius, kernel);
    const IntRect tile(1744, 1244, 1744 + 512, 1244 + 512);
    SingleChannelImage<float> map(tile);
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x)
            *map.SamplePtr(x, y) = float(x - tile.left + y - tile.top) / 1022.0f;
    const float lpp = 1.0f + std::sqrt(z) * float(zoomPercent) * 0.01f;
    kernel.buildLevels(map, lpp);
    const std::pair<int, int> e = kernelHalfExtent(radius, z, kernel.softness, 1.0f, 0.0f);
    const int m = std::max(e.first, e.second);
    const IntRect padded(tile.left - m, tile.top - m, tile.right + m, tile.bottom + m);
    BokehPlanes in, out;
    for (unsigned i = 0; i < 3; ++i) {
        in.push_back(std::make_shared<SingleChannelImage<float>>(padded));
        fillRandom(*in.back(), i);
        out.push_back(std::make_shared<SingleChannelImage<float>>(tile));
    }
    DummyProgressUpdateSink sink;
    DummyAbortTester abort;
    const double ms = medianMs([&] { convolveBokehLayers(in, out, kernel, map, 2000, 1500, 0, sink, abort); });
    std::printf("convolveBokehLayers 512^2 tile, radius %.1f, zoom %d: %zu levels, %8.1f ms\n", double(radius),
                zoomPercent, kernel.levels.size(), ms);
}

bool readFloatTiff(const char* path, int& w, int& h, int& bands, std::vector<float>& data)
{
    TIFF* t = TIFFOpen(path, "r");
    if (!t)
        return false;
    uint32_t tw = 0, th = 0;
    uint16_t spp = 1, bps = 0, fmt = SAMPLEFORMAT_UINT, config = PLANARCONFIG_CONTIG;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &fmt);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &config);
    if (bps != 32 || fmt != SAMPLEFORMAT_IEEEFP || config != PLANARCONFIG_CONTIG || TIFFIsTiled(t) || tw == 0 || th == 0
        || tw > 1 << 15 || th > 1 << 15) {
        TIFFClose(t);
        return false;
    }
    w = int(tw);
    h = int(th);
    bands = spp;
    data.assign(size_t(w) * size_t(h) * bands, 0.0f);
    for (int y = 0; y < h; ++y)
        if (TIFFReadScanline(t, data.data() + size_t(y) * size_t(w) * bands, uint32_t(y)) < 0) {
            TIFFClose(t);
            return false;
        }
    TIFFClose(t);
    return true;
}

bool writeFloatTiff(const char* path, int w, int h, int bands, const std::vector<float>& data)
{
    TIFF* t = TIFFOpen(path, "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bands));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(32));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(bands >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    bool ok = true;
    std::vector<float> row(size_t(w) * bands);
    for (int y = 0; y < h && ok; ++y) {
        std::memcpy(row.data(), data.data() + size_t(y) * row.size(), row.size() * 4);
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y)) >= 0;
    }
    TIFFClose(t);
    return ok;
}

int convolveFiles(const char* tilePath, const char* kernelPath, const char* outPath)
{
    int w, h, bands, kw, kh, kb;
    std::vector<float> tile, ker;
    if (!readFloatTiff(tilePath, w, h, bands, tile) || !readFloatTiff(kernelPath, kw, kh, kb, ker) || kw != w || kh != h
        || kb != 1) {
        std::fprintf(stderr, "need a float tile and a single-band float kernel of the same size\n");
        return 1;
    }
    const IntRect r(0, 0, w, h);
    RealFourierPlan plan;
    plan.SetUp(r, r);
    SingleChannelImage<float> k(r), x(r);
    std::memcpy(k.Data(), ker.data(), ker.size() * 4);
    plan.Forward(k);
    for (int b = 0; b < bands; ++b) {
        float* d = x.Data();
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            d[i] = tile[i * size_t(bands) + size_t(b)];
        plan.Forward(x);
        RealFourierPlan::MultiplySpectra(x, k, x);
        plan.Backward(x);
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            tile[i * size_t(bands) + size_t(b)] = d[i];
    }
    if (!writeFloatTiff(outPath, w, h, bands, tile)) {
        std::fprintf(stderr, "cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

// A 3-band float tile of noise and the wrap-around kernel of a soft circle of the radius.
int makeFixtures(const char* tilePath, const char* kernelPath, int n, float radius)
{
    const IntRect r(0, 0, n, n);
    std::vector<float> tile(size_t(n) * size_t(n) * 3);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (float& v : tile)
        v = d(rng);
    BokehKernel kernel;
    makeBokehKernel(QStringLiteral("Internal&Circle"), 0, 0, 10, 0, false, radius, kernel);
    SingleChannelImage<float> k(r);
    kernel.rasterize(k, 0, 0, 0);
    std::vector<float> ker(k.Data(), k.Data() + size_t(n) * size_t(n));
    return writeFloatTiff(tilePath, n, n, 3, tile) && writeFloatTiff(kernelPath, n, n, 1, ker) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0); // each figure shows as soon as it is measured
    if (argc == 5 && std::strcmp(argv[1], "--convolve") == 0)
        return convolveFiles(argv[2], argv[3], argv[4]);
    if (argc == 6 && std::strcmp(argv[1], "--fixtures") == 0)
        return makeFixtures(argv[2], argv[3], std::atoi(argv[4]), float(std::atof(argv[5])));
    for (int n : {1072, 1080}) {
        threeChannels(n, false);
        threeChannels(n, true);
    }
    layered(0);
    layered(100);
    return 0;
}
