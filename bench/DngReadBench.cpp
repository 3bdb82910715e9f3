// Whole DNG reads through the DNG reader's raw road: parse, stage-1 pixels (the raw decoder
// for uncompressed and lossless JPEG data, our own inflate for Deflate), the early raw develop
// into linear 16-bit RGB and the develop record, at full size or at half size (one pixel per
// CFA cell). Prints the time of each run and the median.
//
//   dng_read [--runs=N] [--half] <file>
//   dng_read --write=<folder> [WxH]   writes plain.dng, ljpeg.dng and deflate.dng (6000x4000)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QString>

#include "FrameworkLib/imageio/ImageIODNG.h"
#include "FrameworkLib/rawio/RawFileServices.h"
#include "common/TestDng.h"
#include "kslib/KSImageBuffer.h"

namespace {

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

int writeFiles(const std::string& folder, int width, int height)
{
    testutils::TestDngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.whiteLevel = 4095;
    spec.pixel = syntheticSample;
    struct Kind
    {
        const char* name;
        uint16_t compression;
        uint16_t predictor;
        uint32_t tile;
    };
    for (const Kind& k : {Kind{"plain.dng", 1, 1, 0}, Kind{"ljpeg.dng", 7, 1, 0}, Kind{"deflate.dng", 8, 2, 256}}) {
        testutils::TestDngLayout layout;
        layout.compression = k.compression;
        layout.predictor = k.predictor;
        layout.tileWidth = layout.tileLength = k.tile;
        if (!testutils::writeBytes(QString::fromStdString(folder + "/" + k.name),
                                   testutils::buildTestDng(spec, layout))) {
            std::fprintf(stderr, "cannot write %s\n", k.name);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    bool half = false;
    std::string file, folder;
    int width = 6000, height = 4000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(a.c_str() + 7));
        else if (a == "--half")
            half = true;
        else if (a.rfind("--write=", 0) == 0)
            folder = a.substr(8);
        else if (!folder.empty() && std::sscanf(a.c_str(), "%dx%d", &width, &height) == 2)
            continue;
        else
            file = a;
    }
    if (!folder.empty())
        return writeFiles(folder, width, height);
    if (file.empty()) {
        std::fprintf(stderr, "usage: dng_read [--runs=N] [--half] <file> | --write=<folder> [WxH]\n");
        return 2;
    }
    installRawFileServices();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        ReadImageOptions options;
        if (half) {
            // Below half the crop of a 2 x 2 pattern: one pixel per cell.
            options.width = 100;
            options.height = 100;
        }
        ImageBufferPtr out;
        const auto start = std::chrono::steady_clock::now();
        const ReadImageResult result = ImageIODNG(QString::fromStdString(file)).read(out, options);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (result.code >= GenericResultCode::Failure || !out) {
            std::fprintf(stderr, "read failed: %d %d %d\n", result.code, result.failReason, result.failInfo);
            return 1;
        }
        std::printf("run %d: %.1f ms (%dx%d)\n", r + 1, ms, out->bounds.Width(), out->bounds.Height());
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("median %.1f ms\n", times[times.size() / 2]);
    return 0;
}
