// Whole raw reads through unpackRawImage: open, unpack under the throttle and the early raw
// develop into linear 16-bit RGB, once at full size and once in cell mode (one pixel per CFA
// cell). Prints the time of each step per run and the median of the runs.
//
//   raw_develop [--runs=N] [--only=full|cell] <file> [-o out.tif]
//       develops the file; -o writes the linear result as a 16-bit RGB TIFF (the full-size
//       one, or the cell-mode one with --only=cell)
//   raw_develop --write-dng=<path> [WxH]          writes a synthetic RGGB DNG (6000x4000)
//
// The reader needs a camera profile; this driver answers every camera with a plain supported
// one (the colour values it attaches do not change the develop's work).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <tiffio.h>

#include "BenchDng.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/ReadImageResult.h"
#include "FrameworkLib/raw/CameraProfile.h"
#include "FrameworkLib/raw/RawUnpack.h"
#include "kslib/KSImageBuffer.h"

namespace {

class AnyCamera : public CameraProfileSource
{
public:
    AnyCamera()
    {
        auto dng = std::make_shared<platform::dng::DngCameraProfile>();
        const double cm[9] = {0.8, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.3, 0.6};
        dng->setColorMatrix1(platform::dng::DngMatrix(3, 3, cm));
        dng->setCalibrationIlluminant1(21);
        profile_->supported = true;
        profile_->dngCameraProfile = dng;
    }
    std::shared_ptr<const CameraProfile> findCameraProfile(const QString&, const QString&) override { return profile_; }

private:
    std::shared_ptr<CameraProfile> profile_ = std::make_shared<CameraProfile>();
};

// Smooth colour waves with a fine texture, RGGB from the top-left corner, 12-bit range.
uint16_t syntheticSample(int x, int y)
{
    const int c = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
    const double base = c == 0 ? 1800 + 1200 * std::sin(x * 0.011 + y * 0.007)
        : c == 1               ? 2000 + 1400 * std::sin(x * 0.009 - y * 0.012 + 1.0)
                               : 1700 + 1100 * std::cos(x * 0.006 + y * 0.010 + 2.0);
    const double texture = 180 * std::sin(x * 0.9) * std::sin(y * 0.7);
    return uint16_t(std::max(0.0, std::min(4095.0, base + texture)));
}

bool writeSyntheticDng(const char* path, int width, int height)
{
    CfaDngFields fields;
    fields.width = width;
    fields.height = height;
    fields.cfa = {0, 1, 1, 2};
    const float matrix[9] = {0.8f, -0.2f, 0.0f, -0.4f, 1.2f, 0.2f, -0.1f, 0.3f, 0.6f};
    std::copy(matrix, matrix + 9, fields.colorMatrix);
    const float neutral[3] = {0.5f, 1.0f, 0.7f};
    std::copy(neutral, neutral + 3, fields.asShotNeutral);
    fields.whiteLevel = 4095;
    return writeCfaDng(path, fields, syntheticSample);
}

bool writeLinearTiff(const KSImageBuffer& image, const char* path)
{
    if (image.sampleBytes != 2 || image.organization.colorChannels < 3)
        return false;
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    const int width = image.bounds.Width();
    const int height = image.bounds.Height();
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
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                std::memcpy(&row[size_t(x) * 3 + size_t(c)],
                            image.SampleAddress(image.bounds.left + x, image.bounds.top + y, c), 2);
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

struct Timing
{
    double totalMs = 0;
    double unpackMs = 0;
    int width = 0, height = 0;
};

bool developOnce(const QString& path, bool cellMode, Timing& timing, std::shared_ptr<KSImageBuffer>& out)
{
    RawReadOptions options;
    if (cellMode)
        options.requestedWidth = options.requestedHeight = 1;
    ReadImageResult result;
    const auto start = std::chrono::steady_clock::now();
    unpackRawImage(result, path, out, options);
    const auto end = std::chrono::steady_clock::now();
    if (result.code != 0 || !out) {
        std::fprintf(stderr, "raw_develop: read failed (code %d, details %d %d %d)\n", result.code, result.successInfo,
                     result.failReason, result.failInfo);
        return false;
    }
    timing.totalMs = std::chrono::duration<double, std::milli>(end - start).count();
    timing.unpackMs = lastRawUnpackMs.load();
    timing.width = out->bounds.Width();
    timing.height = out->bounds.Height();
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const char* input = nullptr;
    const char* output = nullptr;
    int runs = 3;
    bool doFull = true, doCell = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-dng=", 12) == 0) {
            int w = 6000, h = 4000;
            if (i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &w, &h) != 2) {
                std::fprintf(stderr, "raw_develop: size must be WxH\n");
                return 2;
            }
            if (w < 22 || h < 22 || w > 65535 || h > 65535) {
                std::fprintf(stderr, "raw_develop: size out of range\n");
                return 2;
            }
            return writeSyntheticDng(argv[i] + 12, w, h) ? 0 : 1;
        }
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strcmp(argv[i], "--only=full") == 0)
            doCell = false;
        else if (std::strcmp(argv[i], "--only=cell") == 0)
            doFull = false;
        else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else
            input = argv[i];
    }
    if (!input) {
        std::fprintf(stderr,
                     "usage: raw_develop [--runs=N] [--only=full|cell] <raw or DNG file> [-o out.tif]\n"
                     "       raw_develop --write-dng=<path> [WxH]\n");
        return 2;
    }

    Service<CameraProfileSource>::ScopedOverride profiles(std::make_shared<AnyCamera>());
    const QString path = QString::fromLocal8Bit(input);
    for (const bool cellMode : {false, true}) {
        if (cellMode ? !doCell : !doFull)
            continue;
        const bool writeThis = output && (cellMode ? !doFull : true);
        const char* name = cellMode ? "cell" : "full";
        std::vector<double> totals, unpacks;
        Timing t;
        for (int r = 0; r < runs; ++r) {
            std::shared_ptr<KSImageBuffer> out;
            if (!developOnce(path, cellMode, t, out))
                return 1;
            std::printf("%s run %d: %dx%d  total %.1f ms  unpack %.1f ms  develop %.1f ms\n", name, r + 1, t.width,
                        t.height, t.totalMs, t.unpackMs, t.totalMs - t.unpackMs);
            totals.push_back(t.totalMs);
            unpacks.push_back(t.unpackMs);
            if (writeThis && r == runs - 1 && !writeLinearTiff(*out, output)) {
                std::fprintf(stderr, "raw_develop: cannot write %s\n", output);
                return 1;
            }
        }
        const double total = median(totals);
        std::printf("%s median: total %.1f ms  unpack %.1f ms  output %.2f MP\n", name, total, median(unpacks),
                    double(t.width) * t.height / 1e6);
    }
    return 0;
}
