// The lens-blur stage on a 4000 x 3000 float ProPhoto image, amount 100, one tile per thread:
// zoom 0 and 100, without and with a selection mask. The depth pass is timed alone through the
// depth display (its blur tasks only copy the map); the blur pass is the rest. Median of 3.
// The picture is 16-bit so that a peer tool can be given the very same pixels:
//   BokehBench --write-tiff=PATH [--size=WxH]   writes the picture (default 4000x3000) and stops
//   BokehBench [PATH]                           times the stage on that TIFF (or the picture made in memory)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "FrameworkLib/mediaitems/DisplayParams.h"
#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "GenFilter/filters/BokehStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSPixelOrg.h"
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

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint16_t> rgb; // interleaved, 3 samples a pixel
};

Picture makePicture(int width, int height)
{
    Picture p{width, height, std::vector<uint16_t>(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint16_t* px = &p.rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            const float v[3] = {0.5f + 0.4f * std::sin(0.01f * float(x)), 0.5f + 0.4f * std::cos(0.013f * float(y)),
                                ((x / 97 + y / 89) % 7 == 0) ? 1.0f : 0.2f};
            for (int c = 0; c < 3; ++c)
                px[c] = uint16_t(std::lround(v[c] * 65535.0f));
        }
    return p;
}

bool writeTiff(const Picture& p, const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    bool ok = true;
    for (int y = 0; y < p.height && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uint16_t*>(&p.rgb[size_t(y) * size_t(p.width) * 3]), uint32_t(y), 0)
            >= 0;
    TIFFClose(tif);
    return ok;
}

// Reads an interleaved 16-bit RGB TIFF, the only kind writeTiff makes.
bool readTiff(const std::string& path, Picture& p)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return false;
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0, planar = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    bool ok = w > 0 && h > 0 && w <= 100000 && h <= 100000 && spp == 3 && bps == 16 && planar == PLANARCONFIG_CONTIG;
    if (ok) {
        p.width = int(w);
        p.height = int(h);
        p.rgb.assign(size_t(w) * size_t(h) * 3, 0);
        for (uint32_t y = 0; y < h && ok; ++y)
            ok = TIFFReadScanline(tif, &p.rgb[size_t(y) * size_t(w) * 3], y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

std::shared_ptr<KSImageBuffer> toFloatImage(const Picture& p)
{
    const IntRect r(0, 0, p.width, p.height);
    auto img
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r, 4, false);
    for (int y = 0; y < p.height; ++y) {
        float* row = reinterpret_cast<float*>(img->PixelAddress(0, y));
        const uint16_t* src = &p.rgb[size_t(y) * size_t(p.width) * 3];
        for (int i = 0; i < p.width * 3; ++i)
            row[i] = float(src[i]) / 65535.0f;
    }
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    std::string writePath, readPath;
    int width = 4000, height = 3000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-tiff=", 13) == 0)
            writePath = argv[i] + 13;
        else if (std::strncmp(argv[i], "--size=", 7) == 0) {
            if (std::sscanf(argv[i] + 7, "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 100000
                || height > 100000) {
                std::fprintf(stderr, "bad size: %s\n", argv[i] + 7);
                return 2;
            }
        } else
            readPath = argv[i];
    }
    if (!writePath.empty()) {
        if (writeTiff(makePicture(width, height), writePath))
            return 0;
        std::fprintf(stderr, "cannot write %s\n", writePath.c_str());
        return 1;
    }
    Picture picture;
    if (readPath.empty())
        picture = makePicture(width, height);
    else if (!readTiff(readPath, picture)) {
        std::fprintf(stderr, "cannot read %s (16-bit interleaved RGB expected)\n", readPath.c_str());
        return 1;
    }
    const IntRect full(0, 0, picture.width, picture.height);
    auto image = toFloatImage(picture);
    picture = Picture();
    // A disc in the middle, 800 px across on 4000 x 3000, scaled with the picture.
    const long cx = full.right / 2, cy = full.bottom / 2, rad = std::min(full.right, full.bottom) * 800L / 3000L;
    auto selection = std::make_shared<KSImageBuffer>(PixelOrganization(), full, 4, false);
    for (int y = 0; y < full.bottom; ++y)
        for (int x = 0; x < full.right; ++x)
            *reinterpret_cast<float*>(selection->PixelAddress(x, y))
                = (x - cx) * (x - cx) + (y - cy) * (y - cy) < rad * rad ? 1.0f : 0.0f;
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int zoom : {0, 100})
        for (bool withSelection : {false, true}) {
            auto run = [&](bool depthOnly) {
                DummyAbortTester abort;
                RenderParameters params;
                MediaParams& p = params.parameters;
                p.setValue(paramKey("LyVi"), true);
                p.setValue(paramKey("OvIn"), 100);
                p.setValue(paramKey("LyIn"), 100);
                p.setValue(paramKey("BKen"), true);
                p.setValue(paramKey("BKmb"), 100);
                p.setValue(paramKey("BKsf"), zoom);
                if (depthOnly)
                    p.displayParams().previewForWrite().displayMode = PreviewDisplayParams::BokehFocusMask;
                params.abortTester = &abort;
                params.tileCount = threads;
                params.outputBounds = full;
                params.input = image;
                params.sourceView = image;
                params.stageOutputRect = full;
                if (withSelection)
                    params.auxiliaryImage = selection;
                BlurRenderStage stage(nullptr, 0);
                stage.setFocusRegions({FocusRegion::radial()});
                ActiveItemRenderCacheInterface cache;
                if (stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache) != kKSResultSuccess) {
                    std::fprintf(stderr, "render failed\n");
                    std::exit(1);
                }
            };
            const double depth = medianMs([&] { run(true); });
            const double whole = medianMs([&] { run(false); });
            std::printf("%dx%d zoom %3d selection %-3s threads %d: depth %.1f ms, blur %.1f ms, whole %.1f ms\n",
                        full.right, full.bottom, zoom, withSelection ? "yes" : "no", threads, depth, whole - depth,
                        whole);
        }
    return 0;
}
