// Whole DNG renders through the DNG reader's rendered road: parse, stage-1 pixels, the full
// rendering into 16-bit ProPhoto RGB on every core, and the result written as a 16-bit TIFF,
// the way a peer tool's whole command does the same job.
//
//   dng_render <in.dng> <out.tif>
//   dng_render --write=<folder> [WxH]   writes linear.dng (6000x4000, 3 samples, 16-bit) and
//                                       linear-flat.dng (the same with a straight tone curve)
//   dng_render --compare <a.tif> <b.tif>  mean absolute difference per channel (16-bit units)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QString>

#include <tiffio.h>

#include "FrameworkLib/imageio/ImageIODNG.h"
#include "common/TestDng.h"
#include "common/TestLinearDng.h"
#include "kslib/KSImageBuffer.h"

namespace {

// Smooth colour waves with a fine texture on 0..1, per plane.
float syntheticValue(int x, int y, int p)
{
    const double base = p == 0 ? 0.35 + 0.3 * std::sin(x * 0.0011 + y * 0.0007)
        : p == 1               ? 0.4 + 0.3 * std::sin(x * 0.0009 - y * 0.0012 + 1.0)
                               : 0.3 + 0.25 * std::cos(x * 0.0006 + y * 0.0010 + 2.0);
    const double texture = 0.04 * std::sin(x * 0.9) * std::sin(y * 0.7);
    return float(std::max(0.0, std::min(1.0, base + texture)));
}

int writeFile(const std::string& folder, int width, int height)
{
    testutils::TestLinearDng spec;
    spec.width = width;
    spec.height = height;
    spec.value = syntheticValue;
    spec.colorMatrix1 = {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6};
    spec.illuminant1 = 21;
    spec.asShotNeutral = {0.5, 1.0, 0.7};
    // The same pixels with a straight tone curve and no black rendering: what is left to
    // compare with a plain-gamma peer is the colour path.
    testutils::TestLinearDng flat = spec;
    flat.profileToneCurve = {0.0f, 0.0f, 1.0f, 1.0f};
    flat.defaultBlackRender = 1;
    if (!testutils::writeBytes(QString::fromStdString(folder + "/linear.dng"), testutils::buildLinearDng(spec))
        || !testutils::writeBytes(QString::fromStdString(folder + "/linear-flat.dng"),
                                  testutils::buildLinearDng(flat))) {
        std::fprintf(stderr, "cannot write the DNGs\n");
        return 1;
    }
    return 0;
}

bool writeTiff(const std::string& path, const KSImageBuffer& image)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    const int w = image.bounds.Width(), h = image.bounds.Height();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    bool ok = true;
    for (int y = 0; y < h && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(image.PixelAddress(image.bounds.left, image.bounds.top + y)),
                               uint32_t(y), 0)
            == 1;
    TIFFClose(tif);
    return ok;
}

bool readTiff(const std::string& path, std::vector<uint16_t>& px, uint32_t& w, uint32_t& h)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    uint16_t bits = 0, spp = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    bool ok = bits == 16 && spp == 3;
    px.assign(size_t(w) * h * 3, 0);
    for (uint32_t y = 0; y < h && ok; ++y)
        ok = TIFFReadScanline(tif, px.data() + size_t(y) * w * 3, y, 0) == 1;
    TIFFClose(tif);
    return ok;
}

int compare(const std::string& a, const std::string& b)
{
    std::vector<uint16_t> pa, pb;
    uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
    if (!readTiff(a, pa, wa, ha) || !readTiff(b, pb, wb, hb)) {
        std::fprintf(stderr, "cannot read the TIFFs as 16-bit RGB\n");
        return 1;
    }
    // The peer may crop or pad by a few pixels: compare the common top-left area.
    const uint32_t w = std::min(wa, wb), h = std::min(ha, hb);
    double sum[3] = {}, mean[3] = {};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double va = pa[(size_t(y) * wa + x) * 3 + size_t(c)];
                const double vb = pb[(size_t(y) * wb + x) * 3 + size_t(c)];
                sum[c] += std::abs(va - vb);
                mean[c] += va - vb;
            }
    const double n = double(w) * h;
    std::printf("%ux%u vs %ux%u: mean |difference| R %.0f G %.0f B %.0f, mean difference R %.0f G %.0f B %.0f "
                "(of 65535)\n",
                wa, ha, wb, hb, sum[0] / n, sum[1] / n, sum[2] / n, mean[0] / n, mean[1] / n, mean[2] / n);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0].rfind("--write=", 0) == 0) {
        int width = 6000, height = 4000;
        if (args.size() > 1 && std::sscanf(args[1].c_str(), "%dx%d", &width, &height) != 2)
            return 2;
        return writeFile(args[0].substr(8), width, height);
    }
    if (args.size() == 3 && args[0] == "--compare")
        return compare(args[1], args[2]);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: dng_render <in.dng> <out.tif> | --write=<folder> [WxH] | --compare a b\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    ImageBufferPtr out;
    const ReadImageResult result = ImageIODNG(QString::fromStdString(args[0])).read(out, ReadImageOptions());
    if (result.code >= GenericResultCode::Failure || !out) {
        std::fprintf(stderr, "read failed: %d %d %d\n", result.code, result.failReason, result.failInfo);
        return 1;
    }
    const double readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!writeTiff(args[1], *out)) {
        std::fprintf(stderr, "cannot write %s\n", args[1].c_str());
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f ms (%dx%d; read and render %.1f ms)\n", ms, out->bounds.Width(), out->bounds.Height(), readMs);
    return 0;
}
