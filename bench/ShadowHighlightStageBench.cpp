// The shadows and highlights stage as a whole job: reads a 16-bit RGB TIFF, converts it to
// float linear ProPhoto (the file's samples taken as ProPhoto with its 1.8 gamma), runs the
// stage with shadows 50 and highlights -50, converts back and writes a 16-bit TIFF, printing
// the milliseconds of each step. The stage's own figure is the median of --runs calls.
// Options: <in.tif> <out.tif> [--runs=<n> (3)] [--budget-mib=<n> (the stage's default)]
// --band-run=<w>x<h>: instead, one run of the stage on a synthetic image of that size (large),
// printing its bands and the most bytes the filter held at once.
// The filter's pool is sized by HL_NUM_THREADS.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <HalideRuntime.h>
#include <tiffio.h>

#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/ShadowHighlightFilter.h"
#include "Rendering/Halide/ShadowHighlightFilters.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::atomic<size_t> heldBytes{0};
std::atomic<size_t> peakBytes{0};
constexpr size_t kHeader = 64;

void* countedMalloc(void* userContext, size_t size)
{
    auto* block = static_cast<uint8_t*>(halide_default_malloc(userContext, size + kHeader));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    const size_t now = heldBytes += size;
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block + kHeader;
}

void countedFree(void* userContext, void* pointer)
{
    if (pointer == nullptr)
        return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - kHeader;
    heldBytes -= *reinterpret_cast<size_t*>(block);
    halide_default_free(userContext, block);
}

std::shared_ptr<KSImageBuffer> workingImage(int width, int height)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceLinearProPhoto),
                                                 IntRect(0, 0, width, height), 4, false);
    image->maxValue = 1;
    return image;
}

std::shared_ptr<KSImageBuffer> readTiff(const char* path)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (tif == nullptr)
        return nullptr;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (bits != 16 || samples < 3 || planar != PLANARCONFIG_CONTIG || width == 0 || height == 0 || width > 100000
        || height > 100000) {
        TIFFClose(tif);
        return nullptr;
    }
    // ProPhoto's 1.8 gamma undone through a table of every 16-bit value.
    std::vector<float> linear(65536);
    for (size_t v = 0; v < linear.size(); ++v)
        linear[v] = std::pow(float(v) / 65535.0f, 1.8f);
    auto image = workingImage(int(width), int(height));
    std::vector<uint16_t> row(size_t(width) * samples);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            TIFFClose(tif);
            return nullptr;
        }
        auto* out = reinterpret_cast<float*>(image->PixelAddress(0, int(y)));
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                out[size_t(x) * 3 + size_t(c)] = linear[row[size_t(x) * samples + size_t(c)]];
    }
    TIFFClose(tif);
    return image;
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
        const auto* in = reinterpret_cast<const float*>(image.PixelAddress(image.bounds.left, image.bounds.top + y));
        for (size_t i = 0; i < row.size(); ++i) {
            const float v = std::pow(std::clamp(in[i], 0.0f, 1.0f), 1.0f / 1.8f);
            row[i] = uint16_t(std::lround(v * 65535.0f));
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// One run of the stage over the whole image; the output, or null on failure.
std::shared_ptr<KSImageBuffer> runStage(const std::shared_ptr<KSImageBuffer>& input, size_t budget, int& result)
{
    DummyAbortTester never;
    RenderParameters params;
    params.abortTester = &never;
    params.parameters.setValue(paramKey("DPsb"), 50);
    params.parameters.setValue(paramKey("DPhb"), -50);
    params.input = input;
    params.outputRegion = input->bounds;
    params.stageOutputRect = input->bounds;
    ShadowsHighlightsBasicPanelStage stage(nullptr, 0);
    if (budget > 0)
        stage.filterMemoryBudget = budget;
    ActiveItemRenderCacheInterface cache;
    result = stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache);
    return result == kKSResultSuccess ? params.output : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    int runs = 3;
    size_t budget = 0;
    int bandWidth = 0, bandHeight = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--budget-mib=", 0) == 0)
            budget = size_t(std::max(1, std::atoi(arg.c_str() + 13))) << 20;
        else if (arg.rfind("--band-run=", 0) == 0)
            std::sscanf(arg.c_str() + 11, "%dx%d", &bandWidth, &bandHeight);
        else
            files.push_back(arg);
    }
    shadowhighlight::shadowHighlightFilters();
    halide_set_custom_malloc(countedMalloc);
    halide_set_custom_free(countedFree);

    if (bandWidth > 0 && bandHeight > 0) {
        auto image = workingImage(bandWidth, bandHeight);
        for (int y = 0; y < bandHeight; ++y) {
            auto* p = reinterpret_cast<float*>(image->PixelAddress(0, y));
            for (int x = 0; x < bandWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    p[size_t(x) * 3 + size_t(c)] = 0.02f + 0.8f * float((x / 97 + y / 89 + c) % 5) / 5.0f;
        }
        int result = 0;
        const auto start = Clock::now();
        const auto out = runStage(image, budget, result);
        std::printf("band run %dx%d: result %d, %.0f ms, filter peak %.1f MiB\n", bandWidth, bandHeight, result,
                    msSince(start), double(peakBytes.load()) / 1048576.0);
        return out ? 0 : 1;
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: %s in.tif out.tif [--runs=n] [--budget-mib=n] | --band-run=WxH\n", argv[0]);
        return 2;
    }
    auto start = Clock::now();
    const auto input = readTiff(files[0].c_str());
    if (!input) {
        std::fprintf(stderr, "cannot read %s as a 16-bit RGB TIFF\n", files[0].c_str());
        return 1;
    }
    std::printf("read and linearise: %.1f ms\n", msSince(start));
    std::vector<double> times;
    std::shared_ptr<KSImageBuffer> output;
    for (int i = 0; i < runs; ++i) {
        int result = 0;
        peakBytes = heldBytes.load();
        start = Clock::now();
        output = runStage(input, budget, result);
        times.push_back(msSince(start));
        if (!output) {
            std::fprintf(stderr, "the stage failed with %d\n", result);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("stage: %.1f ms (median of %d), filter peak %.1f MiB\n", times[times.size() / 2], runs,
                double(peakBytes.load()) / 1048576.0);
    start = Clock::now();
    if (!writeTiff(files[1].c_str(), *output)) {
        std::fprintf(stderr, "cannot write %s\n", files[1].c_str());
        return 1;
    }
    std::printf("encode and write: %.1f ms\n", msSince(start));
    return 0;
}
