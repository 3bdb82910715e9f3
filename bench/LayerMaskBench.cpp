// The layer mask stage on a 6000 x 4000 render with 8 strips on every thread (the global
// pool), as whole commands beside a peer (layer_mask.sh). Modes:
//   stroke out.tif     full mask of a 500-point stroke (size 0.05, feather 50), a radial and
//                      a half-planar region, feathering 3; writes the 16-bit mask
//   region out.tif     one radial region over the whole image; writes the 16-bit mask
//   blur in.tif out.tif  the feathering blur (sigma 1) of a 16-bit grey TIFF, strips read
//                      from a snapshot as the stage does
//   incremental        2 MP: a kept 500-point stroke continued by 10 points, per pass
//   colour S           the stroke and regions weighted by a hue range at sensitivity S
// Each prints the median of 3 of its own work in ms ("incremental" the median of 21).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QMap>
#include <QUuid>

#include <tiffio.h>

#include "FrameworkLib/mediaitems/BrushStroke.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/mediaitems/PlanarRegion.h"
#include "FrameworkLib/mediaitems/RadialRegion.h"
#include "FrameworkLib/mediaitems/StrokeList.h"
#include "FrameworkLib/render/ActiveImageCacheEntry.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/LayerTileTasks.h"
#include "GenFilter/filters/MaskBlurSettings.h"
#include "GenFilter/filters/MaskGenerationStage.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    MemoryCache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 1) {}
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int n, const QString& key,
                                                  int) override
    {
        const auto it = entries.constFind(makeKey(n, key));
        return it == entries.constEnd() ? nullptr : std::make_shared<ActiveImageCacheEntry>(**it);
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int n, const QString& key,
               int) override
    {
        entries.insert(makeKey(n, key), entry);
    }
    QMap<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
};

struct Render
{
    StrovanRenderPipeline pipeline;
    MemoryCache cache;
    DummyAbortTester abort;
    RenderParameters params;

    explicit Render(const IntRect& image)
    {
        params.outputBounds = image;
        params.outputRegion = image;
        params.tileCount = 8;
        params.abortTester = &abort;
    }
    bool run(const StrokeList& list)
    {
        params.parameters.setValue(paramKey("BRst"), QVariant::fromValue(list));
        MaskGenerationStage stage(&pipeline, 0, params.parameters);
        std::shared_ptr<ActiveImageCacheEntry> entry;
        if (stage.RestoreFromCache(cache, params, params.outputRegion, entry))
            return true;
        if (stage.Process(params, nullptr, cache) != kKSResultSuccess)
            return false;
        stage.StoreToCache(cache, params, nullptr);
        return true;
    }
};

BrushStroke wavyStroke(int points, double size, int feather, int first)
{
    auto at = [](int i) { return QPointF(0.1 + 0.8 * double(i) / 600.0, 0.5 + 0.3 * std::sin(double(i) * 0.02)); };
    BrushStroke s(false, size, feather, 80, at(first), 0);
    for (int i = first + 1; i < first + points; ++i)
        s.addPoint(at(i));
    return s;
}

StrokeList strokeAndRegions(double feathering)
{
    StrokeList list(false);
    list.append(QVariant::fromValue(wavyStroke(500, 0.05, 50, 0)));
    RadialRegion radial;
    radial.setCentre(QPointF(0.1, -0.05));
    list.append(QVariant::fromValue(radial));
    PlanarRegion half(3);
    half.angle = 0.4f;
    list.append(QVariant::fromValue(half));
    list.colorConstraints().setFeathering(feathering);
    return list;
}

std::shared_ptr<KSImageBuffer> colourField(const IntRect& r)
{
    auto image
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r, 4, false);
    for (int y = r.top; y < r.bottom; ++y) {
        auto* p = reinterpret_cast<float*>(image->PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x) {
            const float a = 6.2831855f * float(x) / float(r.Width());
            const float v = 0.2f + 0.6f * float(y - r.top) / float(r.Height());
            for (int c = 0; c < 3; ++c)
                p[3 * x + c] = v * (0.5f + 0.4f * std::cos(a + 2.0943951f * float(c)));
        }
    }
    return image;
}

bool writeMask(const char* path, const KSImageBuffer& mask)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(mask.bounds.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(mask.bounds.Height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    bool ok = true;
    for (int y = mask.bounds.top; y < mask.bounds.bottom && ok; ++y)
        ok = TIFFWriteScanline(tif, mask.PixelAddress(mask.bounds.left, y), uint32_t(y - mask.bounds.top)) >= 0;
    TIFFClose(tif);
    return ok;
}

std::shared_ptr<KSImageBuffer> readMask(const char* path)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return nullptr;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    std::shared_ptr<KSImageBuffer> mask;
    if (spp == 1 && bps == 16 && w > 0 && h > 0) {
        mask = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false),
                                               IntRect(0, 0, int(w), int(h)), 2, false);
        for (uint32_t y = 0; y < h && mask; ++y)
            if (TIFFReadScanline(tif, mask->PixelAddress(0, int(y)), y) < 0)
                mask.reset();
    }
    TIFFClose(tif);
    return mask;
}

class BlurStage : public RenderStage
{
public:
    BlurStage() : RenderStage(nullptr, QStringLiteral("Blur")) {}
    RenderTaskList DivideIntoTasks(int, RenderParameters*) override { return {}; }
    MaskBlurSettings blur;
    std::shared_ptr<const KSImageBuffer> source;
};

class BlurTask : public TileRenderStageTask
{
public:
    using TileRenderStageTask::TileRenderStageTask;
    void Run() override
    {
        const auto* owner = static_cast<const BlurStage*>(stage);
        owner->blur.apply(*owner->source, *tile);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const IntRect image(0, 0, 6000, 4000);
    std::vector<double> times;

    if ((mode == "stroke" || mode == "region") && argc == 3) {
        StrokeList list(false);
        if (mode == "stroke") {
            list = strokeAndRegions(3.0);
        } else {
            RadialRegion radial;
            radial.radiusX = radial.radiusY = 0.5f;
            list.append(QVariant::fromValue(radial));
        }
        std::shared_ptr<KSImageBuffer> mask;
        for (int run = 0; run < 3; ++run) {
            Render r(image);
            const auto start = Clock::now();
            if (!r.run(list))
                return 1;
            times.push_back(msSince(start));
            mask = r.pipeline.layerMask;
        }
        std::printf("%s mask 6000 x 4000: %.1f ms\n", mode.c_str(), median(times));
        return mask && writeMask(argv[2], *mask) ? 0 : 1;
    }
    if (mode == "blur" && argc == 4) {
        const std::shared_ptr<KSImageBuffer> mask = readMask(argv[2]);
        if (!mask)
            return 1;
        BlurStage stage;
        stage.blur.configure(3.0);
        RenderParameters params;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            stage.source = mask->clone();
            RenderTaskList tasks = CreateTileTasks<BlurTask>(8, &params, *mask, &stage);
            stage.ProcessTasks(nullptr, ActiveItemRenderCacheInterface(), tasks);
            times.push_back(msSince(start));
        }
        std::printf("blur sigma 1: %.1f ms\n", median(times));
        return writeMask(argv[3], *mask) ? 0 : 1;
    }
    if (mode == "incremental") {
        const IntRect small(0, 0, 1732, 1155);
        Render r(small);
        StrokeList list(false);
        list.append(QVariant::fromValue(wavyStroke(500, 0.05, 50, 0)));
        if (!r.run(list))
            return 1;
        for (int run = 0; run < 21; ++run) {
            BrushStroke longer = list.items().last().value<BrushStroke>();
            const BrushStroke added = wavyStroke(10, 0.05, 50, 500 + 10 * run);
            for (const QPointF& p : added.points())
                longer.addPoint(p);
            list.replaceAt(0, QVariant::fromValue(longer));
            const auto start = Clock::now();
            if (!r.run(list))
                return 1;
            times.push_back(msSince(start));
        }
        std::printf("incremental +10 points at 2 MP: %.2f ms\n", median(times));
        return 0;
    }
    if (mode == "colour" && argc == 3) {
        StrokeList list = strokeAndRegions(0.0);
        LCHpod pod;
        pod.hue.setPoints(0.5f, 1.0f, 2.0f, 2.6f);
        list.colorConstraints().addPod(pod);
        list.colorConstraints().setSensitivity(std::strtod(argv[2], nullptr));
        const std::shared_ptr<KSImageBuffer> base = colourField(image);
        for (int run = 0; run < 3; ++run) {
            Render r(image);
            r.pipeline.layerBase = base;
            const auto start = Clock::now();
            if (!r.run(list))
                return 1;
            times.push_back(msSince(start));
        }
        std::printf("colour-range mask, sensitivity %s: %.1f ms\n", argv[2], median(times));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: LayerMaskBench (stroke out.tif | region out.tif | blur in.tif out.tif | "
                 "incremental | colour 0..10)\n");
    return 2;
}
