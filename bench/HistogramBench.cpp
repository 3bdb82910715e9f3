// The histogram pipeline over a 16-bit RGB TIFF, stage by stage: the image as read with one
// strip (what the preview cache asks for) and, tiled up to 6000x4000, with 8 strips; each figure
// the median of 3 runs. Then the counting stage alone, and a cube LUT applied to 8 strips of
// the float image through the render operation (one shared prepared table) against each strip
// copying the table itself. With --whole it runs the pipeline once on the image as read, for
// timing the whole command beside a peer tool (see histogram_vs_vips.sh).
// Usage: HistogramBench img16.tif [--whole]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "FrameworkLib/color/CubeLUT.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "Rendering/Halide/ColorLutTransform.h"
#include "Rendering/Halide/RenderOps/HalideLUTWithIntensityOp.h"
#include "Rendering/Halide/RenderOps/HalideRenderOps.h"
#include "Rendering/Legacy/ComputeHistogramPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double median3(const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[1];
}

std::shared_ptr<KSImageBuffer> readTiff(const char* path)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return nullptr;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0, planar = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    std::shared_ptr<KSImageBuffer> image;
    if (spp == 3 && bps == 16 && planar == PLANARCONFIG_CONTIG && w > 0 && h > 0) {
        image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB),
                                                IntRect(0, 0, int(w), int(h)), 2, false);
        std::vector<uint16_t> row(size_t(w) * 3);
        for (uint32_t y = 0; y < h && image; ++y) {
            if (TIFFReadScanline(tif, row.data(), y) < 0) {
                image.reset();
                break;
            }
            // The file's full range onto the buffer's 0..32768.
            uint16_t* out = reinterpret_cast<uint16_t*>(image->PixelAddress(0, int(y)));
            for (size_t i = 0; i < row.size(); ++i)
                out[i] = uint16_t((uint32_t(row[i]) * 32768u + 32767u) / 65535u);
        }
    }
    TIFFClose(tif);
    return image;
}

std::shared_ptr<KSImageBuffer> tiledUp(const KSImageBuffer& source, int width, int height)
{
    auto image = std::make_shared<KSImageBuffer>(source.organization, IntRect(0, 0, width, height), 2, false);
    const int sw = source.bounds.Width(), sh = source.bounds.Height();
    for (int y = 0; y < height; ++y) {
        uint16_t* out = reinterpret_cast<uint16_t*>(image->PixelAddress(0, y));
        const uint16_t* in = reinterpret_cast<const uint16_t*>(source.PixelAddress(0, y % sh));
        for (int x = 0; x < width; ++x)
            std::memcpy(out + size_t(x) * 3, in + size_t(x % sw) * 3, 3 * sizeof(uint16_t));
    }
    return image;
}

void stages(const char* label, const std::shared_ptr<KSImageBuffer>& image, int tiles)
{
    ActiveItemRenderCacheInterface noCache;
    DummyAbortTester never;
    ComputeHistogramPipeline pipeline;
    ConvertToProPhotoStage convert(&pipeline);
    BlurStage blur(&pipeline);
    ComputeHistogramStage count(&pipeline);
    RenderParameters params;
    params.inputRect = image->bounds;
    params.abortTester = &never;
    params.tileCount = tiles;
    std::shared_ptr<KSImageBuffer> converted;
    const double convertMs = median3([&] {
        params.input = image;
        convert.Process(params, nullptr, noCache);
        converted = params.output;
    });
    const double blurMs = median3([&] {
        params.input = converted;
        blur.Process(params, nullptr, noCache);
    });
    const double countMs = median3([&] {
        pipeline.histogramData.clear();
        params.input = converted;
        count.Process(params, nullptr, noCache);
    });
    HistogramData out;
    const double wholeMs = median3([&] { RunHistogramPipeline(image, image->bounds, tiles, out, noCache, nullptr); });
    std::printf("%s %dx%d, %d strip(s): convert %.1f ms, blur %.1f ms, count %.1f ms; whole pipeline %.1f ms\n", label,
                image->bounds.Width(), image->bounds.Height(), tiles, convertMs, blurMs, countMs, wholeMs);
}

CubeLUTPtr warmCube(unsigned n)
{
    auto cube = std::make_shared<CubeLUT>(3, n, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    for (unsigned b = 0; b < n; ++b)
        for (unsigned g = 0; g < n; ++g)
            for (unsigned r = 0; r < n; ++r) {
                float* e = cube->table.get() + 3 * (r + n * (g + n * b));
                e[0] = std::min(1.0f, float(r) / float(n - 1) * 1.04f);
                e[1] = float(g) / float(n - 1);
                e[2] = float(b) / float(n - 1) * 0.94f;
            }
    return cube;
}

void lutStrips(const KSImageBuffer& source16, unsigned n)
{
    auto image = std::make_shared<KSImageBuffer>(source16.organization, source16.bounds, 4, false);
    const std::vector<IntRect> strips = image->bounds.DivideIntoHorizontalStrips(8);
    const CubeLUTPtr cube = warmCube(n);
    auto refill = [&] {
        for (int y = 0; y < image->bounds.Height(); ++y) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(source16.PixelAddress(0, y));
            float* out = reinterpret_cast<float*>(image->PixelAddress(0, y));
            for (int i = 0; i < image->bounds.Width() * 3; ++i)
                out[i] = float(in[i]) / 32768.0f;
        }
    };
    auto inStrips = [&](const std::function<void(const std::shared_ptr<KSImageBuffer>&)>& task) {
        std::vector<std::thread> threads;
        for (const IntRect& strip : strips)
            threads.emplace_back([&, strip] { task(KSImageBuffer::viewOf(image, strip)); });
        for (std::thread& t : threads)
            t.join();
    };
    auto throughOperation = [&](float intensity) {
        inStrips([&](const std::shared_ptr<KSImageBuffer>& view) {
            static const HalideCPURenderOpSet set;
            auto op = set.createOperation(4);
            op->setInputValue(0, ValueNode(QVariant::fromValue(view)));
            op->setInputValue(1, ValueNode(QVariant::fromValue(cube)));
            op->setInputValue(2, ValueNode(QVariant(intensity)));
            op->setInputValue(3, ValueNode(QVariant(1)));
            op->evaluate();
        });
    };
    refill();
    // A new intensity each run, so that every run prepares its table once.
    float intensity = 0.9f;
    const double shared = median3([&] { throughOperation(intensity += 0.01f); });
    refill();
    // The same settings as the render before: the prepared table is still there.
    const double kept = median3([&] { throughOperation(1.0f); });
    refill();
    const double copies = median3([&] {
        inStrips([&](const std::shared_ptr<KSImageBuffer>& view) {
            ColorLutTransform transform;
            transform.loadFromCube(*cube);
            transform.apply(*view, *view);
        });
    });
    std::printf("LUT %u^3 on 8 strips of %dx%d: one shared table prepared %.1f ms, kept from the last render %.1f ms; "
                "a copy per strip %.1f ms (ratios %.2f, %.2f)\n",
                n, image->bounds.Width(), image->bounds.Height(), shared, kept, copies, copies / shared, copies / kept);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: HistogramBench img16.tif [--whole]\n");
        return 2;
    }
    const auto image = readTiff(argv[1]);
    if (!image) {
        std::fprintf(stderr, "cannot read %s as a 16-bit RGB TIFF\n", argv[1]);
        return 1;
    }
    if (argc > 2 && std::strcmp(argv[2], "--whole") == 0) {
        ActiveItemRenderCacheInterface noCache;
        HistogramData out;
        const KSResult result = RunHistogramPipeline(image, image->bounds, 1, out, noCache, nullptr);
        std::printf("%d bins, result %d\n", out.binCount(), result);
        return result == kKSResultSuccess ? 0 : 1;
    }
    stages("as read", image, 1);
    stages("tiled up", tiledUp(*image, 6000, 4000), 8);
    lutStrips(*image, 33);
    lutStrips(*image, 129);
    return 0;
}
