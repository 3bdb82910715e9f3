// The layer blend as a whole job: reads two float RGB TIFFs (the layer's result and the image
// below) and an 8-bit grey mask of the same size, blends the first over the second through the
// mask with the layer blend stage (tileCount 8), makes the black-and-white base of the image
// below with the base stage, and writes the blend as a float RGB TIFF; prints ms per step.
// --make-inputs writes a 6000 x 4000 pair of pictures and a mask that covers half the picture.
// Usage: LayerBlendBench <a.tif> <b.tif> <mask8.tif> <out.tif>
//        LayerBlendBench --make-inputs <a.tif> <b.tif> <mask8.tif>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <tiffio.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/GenerateBaseLayerStage.h"
#include "GenFilter/filters/LayerBlenderStage.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kTiles = 8;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::shared_ptr<KSImageBuffer> readTiff(const char* path, int channels, int bits)
{
    TIFF* tif = TIFFOpen(path, "r");
    if (tif == nullptr)
        return nullptr;
    uint32_t width = 0, height = 0;
    uint16_t sampleBits = 0, spp = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &sampleBits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    std::shared_ptr<KSImageBuffer> image;
    if (sampleBits == bits && spp == channels && planar == PLANARCONFIG_CONTIG && width > 0 && height > 0
        && width <= 100000 && height <= 100000) {
        const PixelOrganization organization = channels == 3
            ? PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto)
            : PixelOrganization(ColorModelGray, 1, false, kColorSpaceNone);
        image = std::make_shared<KSImageBuffer>(organization, IntRect(0, 0, int(width), int(height)), bits / 8, false);
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tif, image->PixelAddress(0, int(y)), y, 0) < 0) {
                image.reset();
                break;
            }
        }
    }
    TIFFClose(tif);
    return image;
}

bool writeTiff(const char* path, const KSImageBuffer& image)
{
    TIFF* tif = TIFFOpen(path, "w");
    if (tif == nullptr)
        return false;
    const int channels = image.organization.channelCount;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.bounds.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.bounds.Height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.sampleBytes * 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(image.sampleBytes == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    bool ok = true;
    for (int y = image.bounds.top; y < image.bounds.bottom && ok; ++y)
        ok = TIFFWriteScanline(tif, image.PixelAddress(image.bounds.left, y), uint32_t(y - image.bounds.top), 0) >= 0;
    TIFFClose(tif);
    return ok;
}

int makeInputs(const char* a, const char* b, const char* mask)
{
    const IntRect r(0, 0, kWidth, kHeight);
    KSImageBuffer layer(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r, 4, false);
    KSImageBuffer below(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r, 4, false);
    KSImageBuffer m(PixelOrganization(ColorModelGray, 1, false, kColorSpaceNone), r, 1, false);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (int y = 0; y < kHeight; ++y) {
        auto* pa = reinterpret_cast<float*>(layer.PixelAddress(0, y));
        auto* pb = reinterpret_cast<float*>(below.PixelAddress(0, y));
        for (int i = 0; i < kWidth * 3; ++i) {
            pa[i] = dist(gen);
            pb[i] = dist(gen);
        }
        unsigned char* pm = m.PixelAddress(0, y);
        // A soft-edged band over the left half: half the picture is covered.
        for (int x = 0; x < kWidth; ++x) {
            const int edge = kWidth / 2 - x;
            pm[x] = static_cast<unsigned char>(edge >= 255 ? 255 : (edge <= 0 ? 0 : edge));
        }
    }
    return writeTiff(a, layer) && writeTiff(b, below) && writeTiff(mask, m) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--make-inputs") == 0)
        return makeInputs(argv[2], argv[3], argv[4]);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s a.tif b.tif mask8.tif out.tif | --make-inputs a.tif b.tif mask8.tif\n",
                     argv[0]);
        return 2;
    }
    auto start = Clock::now();
    const auto layer = readTiff(argv[1], 3, 32);
    const auto below = readTiff(argv[2], 3, 32);
    const auto mask8 = readTiff(argv[3], 1, 8);
    if (!layer || !below || !mask8 || layer->bounds != below->bounds || layer->bounds != mask8->bounds) {
        std::fprintf(stderr, "inputs: two float RGB TIFFs and an 8-bit grey TIFF of one size\n");
        return 1;
    }
    const IntRect r = layer->bounds;
    auto mask
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelGray, 1, false, kColorSpaceNone), r, 2, false);
    for (int y = r.top; y < r.bottom; ++y) {
        const unsigned char* s = mask8->PixelAddress(r.left, y);
        auto* d = reinterpret_cast<uint16_t*>(mask->PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x)
            d[x] = uint16_t((int(s[x]) * 32768 + 127) / 255);
    }
    std::printf("read: %.1f ms\n", msSince(start));

    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    filter.declareParameters();
    StrovanRenderPipeline pipeline;
    DummyAbortTester abort;
    ActiveItemRenderCacheInterface cache;
    RenderParameters params;
    params.abortTester = &abort;
    params.outputBounds = params.outputRegion = params.stageOutputRect = r;
    params.tileCount = kTiles;
    params.parameters.setValue(paramKey("LyIn"), 100);

    start = Clock::now();
    pipeline.layerBase = below;
    pipeline.layerMask = mask;
    pipeline.layerMaskRect = r;
    pipeline.layerMaskUntouched = false;
    params.input = layer;
    LayerBlenderStage blender(&pipeline, 0);
    if (blender.Process(params, nullptr, cache) != kKSResultSuccess || !params.output) {
        std::fprintf(stderr, "the blend failed\n");
        return 1;
    }
    std::printf("LayerBlender: %.1f ms\n", msSince(start));
    const std::shared_ptr<KSImageBuffer> blended = params.output;

    start = Clock::now();
    params.output.reset();
    params.input = below;
    GenerateBaseLayerStage base(&pipeline, 1); // not layer 0: no perspective step
    params.parameters.setCurrentLayerCreating(1);
    params.parameters.setValue(paramKey("LyIn"), 50);
    params.parameters.setValue(paramKey("FiMO"), paramKey("e4bw"));
    if (base.Process(params, nullptr, cache) != kKSResultSuccess || !pipeline.layerBase
        || pipeline.layerBase == below) {
        std::fprintf(stderr, "the black-and-white base failed\n");
        return 1;
    }
    std::printf("GenerateBaseLayer (black and white): %.1f ms\n", msSince(start));

    start = Clock::now();
    if (!writeTiff(argv[4], *blended)) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("write: %.1f ms\n", msSince(start));
    return 0;
}
