// Renders one raw, DNG or TIFF file through the product pipeline to a 16-bit TIFF and prints
// the time of each stage.
//
//   render_one <input> [-o out.tif] [--srgb] [--preset=file] [--runs=N] [--resume] [KEY=VALUE ...]
//       KEY is a four-character parameter code, VALUE is converted to the declared type.
//       --srgb writes sRGB (default: ProPhoto), with the profile embedded either way.
//       --resume renders once more after changing the exposure, resuming from the cache,
//       and prints that render's time.
//   render_one --write-dng=<path> [WxH]     writes a synthetic RGGB DNG (6000x4000)
//   render_one --write-tiff=<path> [WxH]    writes a synthetic 16-bit sRGB TIFF
//
// TIFF input is read as 8- or 16-bit RGB and taken as sRGB. The raw reader needs a camera
// profile; this driver answers every camera with a plain supported one.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <tiffio.h>

#include "BenchDng.h"
#include "FrameworkLib/color/ColorManager.h"
#include "FrameworkLib/core/Service.h"
#include "FrameworkLib/imageio/ReadImageResult.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/raw/CameraProfile.h"
#include "FrameworkLib/raw/RawUnpack.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/render/RenderPipelineRunner.h"
#include "FrameworkLib/render/RenderStage.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

bool writeTiff16(const KSImageBuffer& image, const char* path, const IccBytes& icc)
{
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
    if (icc && !icc->empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc->size()), icc->data());
    std::vector<uint16_t> row(size_t(width) * 3);
    bool ok = true;
    for (int y = 0; ok && y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint16_t v;
                std::memcpy(&v, image.SampleAddress(image.bounds.left + x, image.bounds.top + y, c), 2);
                // The working maximum is 32768; files use the full 16-bit range.
                row[size_t(x) * 3 + size_t(c)] = uint16_t(
                    std::min(65535u, (unsigned(v) * 65535u + unsigned(image.maxValue) / 2) / unsigned(image.maxValue)));
            }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

bool writeSyntheticTiff(const char* path, int width, int height)
{
    KSImageBuffer image(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), IntRect(0, 0, width, height), 2,
                        false);
    image.maxValue = 65535;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(image.PixelAddress(0, y));
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint16_t(30000 + 20000 * std::sin(x * 0.01));
            row[3 * x + 1] = uint16_t(30000 + 20000 * std::sin(y * 0.013 + 1.0));
            row[3 * x + 2] = uint16_t(30000 + 15000 * std::cos((x + y) * 0.007));
        }
    }
    return writeTiff16(image, path, nullptr);
}

std::shared_ptr<KSImageBuffer> readTiff(const char* path)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return nullptr;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, spp = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if ((bits != 8 && bits != 16) || spp < 3 || planar != PLANARCONFIG_CONTIG || width == 0 || height == 0
        || width > 100000 || height > 100000) {
        TIFFClose(tif);
        return nullptr;
    }
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB),
                                                 IntRect(0, 0, int(width), int(height)), bits / 8, false);
    image->maxValue = bits == 8 ? 255 : 65535;
    std::vector<unsigned char> line(size_t(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) != 1) {
            TIFFClose(tif);
            return nullptr;
        }
        unsigned char* out = image->PixelAddress(0, int(y));
        const size_t sampleBytes = bits / 8;
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(out + x * 3 * sampleBytes, line.data() + x * spp * sampleBytes, 3 * sampleBytes);
    }
    TIFFClose(tif);
    return image;
}

std::shared_ptr<KSImageBuffer> readInput(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return readTiff(path.toLocal8Bit().constData());
    ReadImageResult result;
    std::shared_ptr<KSImageBuffer> out;
    unpackRawImage(result, path, out, RawReadOptions());
    if (result.code != 0)
        return nullptr;
    return out;
}

// Times one stage's work; everything else goes to the stage it wraps.
class TimedStage : public RenderStage
{
public:
    TimedStage(RenderPipeline* owner, std::shared_ptr<RenderStage> inner, std::map<QString, double>& times)
        : RenderStage(owner, inner->name, inner->layer, inner->cacheable), inner_(std::move(inner)), times_(times)
    {
        parameterKeys = inner_->parameterKeys;
        index = inner_->index;
    }
    RenderTaskList DivideIntoTasks(int tileCount, RenderParameters* params) override
    {
        return inner_->DivideIntoTasks(tileCount, params);
    }
    IntRect InputRectForOutputRect(const IntRect& outputRect, const IntRect& outputRegion,
                                   const RenderParameters& params, IntRect& space) override
    {
        return inner_->InputRectForOutputRect(outputRect, outputRegion, params, space);
    }
    double RelativeCost(const RenderParameters& params) override { return inner_->RelativeCost(params); }
    bool RestoreFromCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params, const IntRect& outputRect,
                          std::shared_ptr<ActiveImageCacheEntry>& entry) override
    {
        return inner_->RestoreFromCache(cache, params, outputRect, entry);
    }
    void StoreToCache(ActiveItemRenderCacheInterface& cache, RenderParameters& params,
                      const std::shared_ptr<KSImageBuffer>& image) override
    {
        inner_->StoreToCache(cache, params, image);
    }
    KSResult Process(RenderParameters& params, std::shared_ptr<ProgressUpdateSink> sink,
                     ActiveItemRenderCacheInterface& cache) override
    {
        const auto start = Clock::now();
        const KSResult result = inner_->Process(params, sink, cache);
        times_[inner_->cacheKey()] += msSince(start);
        return result;
    }

private:
    std::shared_ptr<RenderStage> inner_;
    std::map<QString, double>& times_;
};

class TimedPipeline : public StrovanRenderPipeline
{
public:
    void BuildStages(const MediaParams& params, int purpose) override
    {
        StrovanRenderPipeline::BuildStages(params, purpose);
        for (auto& stage : stages)
            stage = std::make_shared<TimedStage>(this, stage, times);
    }
    std::map<QString, double> times;
};

class MemoryCache : public ActiveItemRenderCacheInterface
{
public:
    MemoryCache() : ActiveItemRenderCacheInterface(QUuid::createUuid(), 0) {}
    std::shared_ptr<ActiveImageCacheEntry> lookup(const IntRect&, const IntRect&, int stageNumber,
                                                  const QString& cacheKey, int) override
    {
        return entries[makeKey(stageNumber, cacheKey)];
    }
    void store(const std::shared_ptr<ActiveImageCacheEntry>& entry, const IntRect&, int stageNumber,
               const QString& cacheKey, int) override
    {
        entries[makeKey(stageNumber, cacheKey)] = entry;
    }
    std::map<QString, std::shared_ptr<ActiveImageCacheEntry>> entries;
};

KSResult renderOnce(const MediaParams& params, const std::shared_ptr<KSImageBuffer>& source,
                    const std::shared_ptr<KSImageBuffer>& destination, ActiveItemRenderCacheInterface* cache,
                    std::map<QString, double>& times, int tiles)
{
    RenderContext context(nullptr, 1, tiles, params, false, false, false, source->bounds, source->bounds,
                          source->bounds, source->bounds, 0, 0, source, nullptr, destination, cache);
    auto timed = std::make_shared<TimedPipeline>();
    std::shared_ptr<RenderPipeline> pipeline = timed;
    const KSResult result = RunSinglePipeline(context, pipeline);
    times = timed->times;
    return result;
}

bool setParameter(MediaParams& params, const QString& pair)
{
    const int eq = pair.indexOf(QLatin1Char('='));
    if (eq != 4)
        return false;
    const int key = parameterKeyFromText(pair.left(4));
    if (!ParameterRegistry::isDefined(key))
        return false;
    QVariant value(pair.mid(5));
    const int type = ParameterRegistry::valueType(key);
    if (type == QMetaType::Int) {
        bool ok = false;
        const int i = pair.mid(5).toInt(&ok);
        value = ok ? QVariant(i) : QVariant(parameterKeyFromText(pair.mid(5)));
    } else if (!value.convert(type)) {
        return false;
    }
    params.setValue(key, value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: render_one <input> [-o out.tif] [--srgb] [--preset=file] [--runs=N] "
                     "[--resume] [KEY=VALUE ...]\n");
        return 2;
    }
    const QString first = QString::fromLocal8Bit(argv[1]);
    int w = 6000, h = 4000;
    if (argc > 2)
        std::sscanf(argv[2], "%dx%d", &w, &h);
    if (first.startsWith(QLatin1String("--write-dng=")))
        return writeSyntheticDng(first.mid(12).toLocal8Bit().constData(), w, h) ? 0 : 1;
    if (first.startsWith(QLatin1String("--write-tiff=")))
        return writeSyntheticTiff(first.mid(13).toLocal8Bit().constData(), w, h) ? 0 : 1;

    Service<CameraProfileSource>::ScopedOverride profiles(std::make_shared<AnyCamera>());
    StrovanFilter filter;
    filter.declareParameters();

    QString output;
    bool srgb = false, resume = false;
    int runs = 1;
    MediaParams params;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("-o") && i + 1 < argc) {
            output = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--srgb")) {
            srgb = true;
        } else if (arg == QLatin1String("--resume")) {
            resume = true;
        } else if (arg.startsWith(QLatin1String("--runs="))) {
            runs = std::max(1, arg.mid(7).toInt());
        } else if (arg.startsWith(QLatin1String("--preset="))) {
            if (!MediaParams::loadFromFile(arg.mid(9), params, false)) {
                std::fprintf(stderr, "render_one: cannot read the preset %s\n", qPrintable(arg.mid(9)));
                return 1;
            }
        } else if (!setParameter(params, arg)) {
            std::fprintf(stderr, "render_one: not a parameter: %s\n", qPrintable(arg));
            return 2;
        }
    }

    const auto readStart = Clock::now();
    const std::shared_ptr<KSImageBuffer> source = readInput(first);
    if (!source) {
        std::fprintf(stderr, "render_one: cannot read %s\n", qPrintable(first));
        return 1;
    }
    std::printf("read        %8.1f ms  %dx%d\n", msSince(readStart), source->bounds.Width(), source->bounds.Height());

    const PixelOrganization prophoto(ColorModelRGB, 3, false, kColorSpaceProPhoto);
    auto destination = std::make_shared<KSImageBuffer>(prophoto, source->bounds, 2, false);
    destination->maxValue = 32768;
    const int tiles = 16;
    std::vector<double> totals;
    std::map<QString, double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const KSResult result = renderOnce(params, source, destination, nullptr, times, tiles);
        totals.push_back(msSince(start));
        if (result != kKSResultSuccess) {
            std::fprintf(stderr, "render_one: render failed (%d)\n", int(result));
            return 1;
        }
    }
    for (const auto& t : times)
        std::printf("  %-32s %8.1f ms\n", qPrintable(t.first), t.second);
    std::sort(totals.begin(), totals.end());
    std::printf("render      %8.1f ms (median of %d)\n", totals[totals.size() / 2], runs);

    if (resume) {
        MemoryCache cache;
        std::map<QString, double> ignored;
        renderOnce(params, source, destination, &cache, ignored, tiles);
        MediaParams changed(params);
        changed.setValue(parameterKeyFromText(QStringLiteral("CFex")),
                         changed.value(parameterKeyFromText(QStringLiteral("CFex"))).toDouble() + 0.3);
        const auto start = Clock::now();
        std::map<QString, double> resumed;
        if (renderOnce(changed, source, destination, &cache, resumed, tiles) != kKSResultSuccess)
            return 1;
        std::printf("re-render after one slider change %8.1f ms\n", msSince(start));
        for (const auto& t : resumed)
            std::printf("  %-32s %8.1f ms\n", qPrintable(t.first), t.second);
    }

    if (!output.isEmpty()) {
        const auto writeStart = Clock::now();
        std::shared_ptr<KSImageBuffer> written = destination;
        if (srgb) {
            ColorManager& cm = ColorManager::instance();
            auto converted = std::make_shared<KSImageBuffer>(
                PixelOrganization(ColorModelRGB, 3, false, kColorSpaceSRGB), source->bounds, 2, false);
            converted->maxValue = 32768;
            const auto transform = cm.getTransformSameFormat(
                cm.builtInProfile(kColorSpaceProPhoto), cm.builtInProfile(kColorSpaceSRGB), 2, 32768, false, 0, true);
            if (!transform || !ColorManager::transformImage(transform, *destination, *converted)) {
                std::fprintf(stderr, "render_one: no sRGB conversion\n");
                return 1;
            }
            written = converted;
        }
        if (!writeTiff16(*written, output.toLocal8Bit().constData(), ColorManager::iccDataFor(written->organization))) {
            std::fprintf(stderr, "render_one: cannot write %s\n", qPrintable(output));
            return 1;
        }
        std::printf("write       %8.1f ms\n", msSince(writeStart));
    }
    return 0;
}
