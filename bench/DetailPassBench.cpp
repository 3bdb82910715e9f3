// The detail panel as one whole command on a 16-bit RGB TIFF taken as ProPhoto: load, float
// ProPhoto, white balance and whole-picture statistics, noise reduction ('CFds' and 'CFdc'
// 50), sharpening ('CFdg' 100 at radius 1), save as 16-bit ProPhoto. Prints ms per phase;
// every phase runs its tiles on all threads of the machine. DetailPassBench.sh times the
// whole command beside a peer tool doing the same work.
// Usage: DetailPassBench in.tif out.tif | DetailPassBench --make-input out.tif [w h]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/ComputeBasicStatisticsPipeline.h"
#include "GenFilter/filters/DenoiseTask.h"
#include "GenFilter/filters/DetailPanelSharpenTask.h"
#include "GenFilter/filters/DetailPass.h"
#include "GenFilter/filters/DetailSharpening.h"
#include "GenFilter/filters/ImageStatistics.h"
#include "GenFilter/filters/StatisticsPass.h"
#include "GenFilter/filters/TempTintDetailStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"
#include "kslib/RandomGenerator.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::shared_ptr<KSImageBuffer> rgb16(int w, int h)
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 IntRect(0, 0, w, h), 2, false);
    image->maxValue = 65535;
    return image;
}

std::shared_ptr<KSImageBuffer> readTiff(const char* path)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return nullptr;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    std::shared_ptr<KSImageBuffer> image;
    bool ok = spp == 3 && bps == 16 && planar == PLANARCONFIG_CONTIG && w > 0 && h > 0 && w < 100000 && h < 100000;
    if (ok) {
        image = rgb16(int(w), int(h));
        for (uint32_t y = 0; y < h && ok; ++y)
            ok = TIFFReadScanline(tif, image->PixelAddress(0, int(y)), y) >= 0;
    }
    TIFFClose(tif);
    return ok ? image : nullptr;
}

bool writeTiff(const char* path, const KSImageBuffer& image)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.bounds.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.bounds.Height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    bool ok = true;
    for (int y = 0; y < image.bounds.Height() && ok; ++y)
        ok = TIFFWriteScanline(tif, image.PixelAddress(0, y), uint32_t(y)) >= 0;
    TIFFClose(tif);
    return ok;
}

// A smooth gradient with edges and noise, as a camera photograph of a scene would have.
int makeInput(const char* path, int w, int h)
{
    auto image = rgb16(w, h);
    RandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(image->PixelAddress(0, y));
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const float base = 0.2f + 0.5f * float(x) / float(w) + float((x / 300 + y / 200) % 2) * 0.15f;
                const float v = base + 0.04f * float(c) + 0.08f * (random.nextFloat() - 0.5f);
                *p++ = uint16_t(std::clamp(int(v * 65535.0f), 0, 65535));
            }
    }
    return writeTiff(path, *image) ? 0 : 1;
}

void setSlider(MediaParams& params, const char (&key)[5], const QVariant& value)
{
    params.setValue(paramKey(key), value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make-input") == 0)
        return makeInput(argv[2], argc > 4 ? std::atoi(argv[3]) : 6000, argc > 4 ? std::atoi(argv[4]) : 4000);
    if (argc != 3) {
        std::fprintf(stderr, "usage: DetailPassBench in.tif out.tif | DetailPassBench --make-input out.tif [w h]\n");
        return 2;
    }
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    const Clock::time_point total = Clock::now();

    Clock::time_point start = Clock::now();
    const std::shared_ptr<KSImageBuffer> source = readTiff(argv[1]);
    if (!source) {
        std::fprintf(stderr, "cannot read %s as a 16-bit RGB TIFF\n", argv[1]);
        return 1;
    }
    std::printf("load 16-bit TIFF %dx%d: %.1f ms\n", source->bounds.Width(), source->bounds.Height(), msSince(start));

    DummyAbortTester never;
    ActiveItemRenderCacheInterface cache;
    auto quiet = std::make_shared<DummyProgressUpdateSink>();
    ComputeBasicStatisticsPipeline pipeline;
    ComputeBasicStatisticsStage stage(&pipeline);
    RenderParameters params;
    params.abortTester = &never;
    params.tileCount = threads;
    params.sourceBounds = params.outputBounds = params.outputRegion = source->bounds;
    params.sourceView = params.input = source;
    setSlider(params.parameters, "CFds", 50);
    setSlider(params.parameters, "CFdc", 50);
    setSlider(params.parameters, "CFdg", 100);
    setSlider(params.parameters, "CFdr", 1.0);

    // Float ProPhoto: a format-only conversion of the ProPhoto samples.
    start = Clock::now();
    ColorManager& manager = ColorManager::instance();
    PixelOrganization floatOrg = source->organization;
    auto working = std::make_shared<KSImageBuffer>(floatOrg, source->bounds, 4, false);
    working->maxValue = 1;
    stage.transform = manager.getTransform(makeNullColorProfile(), 2, 65535, false, makeNullColorProfile(), 4, 1, false,
                                           ColorModelRGB, false);
    RenderTaskList toFloat = createToProPhotoTasks(threads, &params, *working, &stage);
    if (stage.ProcessTasks(quiet, cache, toFloat) != kKSResultSuccess)
        return 1;
    std::printf("float ProPhoto: %.1f ms\n", msSince(start));

    // White balance into linear ProPhoto and the statistics of the whole picture.
    start = Clock::now();
    params.input = working;
    params.output.reset();
    TempTintDetailStage statistics(&pipeline, 0, true);
    if (statistics.Process(params, quiet, cache) != kKSResultSuccess || pipeline.statistics.empty())
        return 1;
    std::printf("white balance and statistics: %.1f ms (%lld pixels sampled)\n", msSince(start),
                static_cast<long long>(pipeline.statistics.front().sampleCount));

    // The detail pass, phase by phase as runDetailPass runs them.
    std::vector<float> summary;
    measurePercentiles(pipeline.statistics.front().detailHistograms, summary);
    const std::shared_ptr<KSImageBuffer> linear = params.output;
    params.input = linear;
    start = Clock::now();
    const IntRect detailRect = linear->bounds.Expanded(sharpenMargin(1.0f)).Intersection(linear->bounds);
    PixelOrganization yuvOrg = linear->organization;
    yuvOrg.hasOpacity = false;
    yuvOrg.channelCount = yuvOrg.colorChannels;
    auto detail = std::make_shared<KSImageBuffer>(yuvOrg, detailRect, 4, false);
    RenderTaskList denoise = createDenoiseTasks(threads, &params, *detail, &stage);
    for (const auto& task : denoise)
        static_cast<DenoiseTask&>(*task).detailSummary = &summary;
    if (stage.ProcessTasks(quiet, cache, denoise) != kKSResultSuccess)
        return 1;
    std::printf("denoise (luminance 50, colour 50): %.1f ms\n", msSince(start));
    start = Clock::now();
    params.input = detail;
    RenderTaskList sharpen = createSharpenTasks(threads, &params, *linear, &stage);
    if (stage.ProcessTasks(quiet, cache, sharpen) != kKSResultSuccess)
        return 1;
    params.input = linear;
    std::printf("sharpen (amount 100, radius 1): %.1f ms\n", msSince(start));

    // Back to 16-bit ProPhoto and out.
    start = Clock::now();
    auto out = rgb16(linear->bounds.Width(), linear->bounds.Height());
    auto toProPhoto
        = manager.getTransform(manager.builtInProfile(kColorSpaceLinearProPhoto), 4, 1, false,
                               manager.builtInProfile(kColorSpaceProPhoto), 2, 65535, false, ColorModelRGB, false);
    bool converted = toProPhoto != nullptr;
    if (converted) {
        // In strips on every thread, as the product's pack stage converts its output.
        std::vector<std::thread> pool;
        std::vector<char> done(size_t(threads), 0);
        const std::vector<IntRect> strips = out->bounds.DivideIntoHorizontalStrips(uint32_t(threads));
        for (size_t i = 0; i < strips.size(); ++i)
            pool.emplace_back([&, i] {
                auto from = KSImageBuffer::borrowedView(*linear, strips[i]);
                auto to = KSImageBuffer::borrowedView(*out, strips[i]);
                done[i] = ColorManager::transformImage(toProPhoto, *from, *to) ? 1 : 0;
            });
        for (auto& t : pool)
            t.join();
        for (size_t i = 0; i < strips.size(); ++i)
            converted = converted && done[i];
    }
    if (!converted || !writeTiff(argv[2], *out)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("save 16-bit ProPhoto TIFF: %.1f ms\n", msSince(start));
    std::printf("total: %.1f ms on %d threads\n", msSince(total), threads);
    return 0;
}
