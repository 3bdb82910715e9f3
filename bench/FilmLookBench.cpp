// The black-and-white film look (--mode bw) or the colour-film look (--mode colour: infrared,
// dye strips, two hue families, toning, colour grain) on a 6000 x 4000 float ProPhoto picture
// with every effect on, one tile per hardware thread, median of three renders in ms; and the
// per-channel blur of the spatial pass on a 6000 x 4000 float plane at sigma 3, 10 and 30
// (--mode blur [sigma...]), whose cost should not grow with sigma.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/ActiveItemRenderCacheInterface.h"
#include "FrameworkLib/render/RenderParameters.h"
#include "FrameworkLib/settings/ParameterKey.h"
#include "FrameworkLib/settings/ParameterRegistry.h"
#include "GenFilter/filters/FilmSpatialEffects.h"
#include "GenFilter/filters/StrovanFilter.h"
#include "GenFilter/filters/StrovanRenderPipeline.h"
#include "GenFilter/filters/StrovanRenderStage.h"
#include "kslib/KSImageBuffer.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median3(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::shared_ptr<KSImageBuffer> picture()
{
    auto image = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto),
                                                 IntRect(0, 0, kWidth, kHeight), 4, false);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    auto* p = reinterpret_cast<float*>(image->data);
    for (size_t i = 0; i < size_t(kWidth) * kHeight * 3; ++i)
        p[i] = dist(gen);
    return image;
}

int renderLook(bool colour)
{
    ParameterRegistry::ScopedOverride registry;
    StrovanFilter filter;
    filter.declareParameters();
    StrovanRenderPipeline pipeline;
    ActiveItemRenderCacheInterface cache;
    DummyAbortTester abort;
    const auto source = picture();
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        RenderParameters params;
        params.abortTester = &abort;
        params.outputBounds = source->bounds;
        params.sourceBounds = source->bounds;
        params.outputRegion = source->bounds;
        params.tileCount = threads;
        params.input = source->clone();
        MediaParams& p = params.parameters;
        if (colour) {
            p.setValue(paramKey("FiMO"), paramKey("e4cf"));
            p.setValue(paramKey("CFs1"), true);
            p.setValue(paramKey("CFs2"), true);
            p.setValue(paramKey("CFs3"), true);
            p.setValue(paramKey("CHSr"), 30);
            p.setValue(paramKey("CSbb"), -40);
        } else {
            p.setValue(paramKey("FiMO"), paramKey("e4bw"));
        }
        p.setValue(paramKey("CFfd"), 60);
        p.setValue(paramKey("EXva"), -40);
        p.setValue(paramKey("BWpu"), 1.5);
        p.setValue(paramKey("CFbo"), 50);
        p.setValue(paramKey("CFsa"), 60.0);
        p.setValue(paramKey("IRho"), 40);
        p.setValue(paramKey("IRco"), 30);
        p.setValue(paramKey("CGst"), 60.0);
        p.setValue(paramKey("BW1s"), 40);
        p.setValue(paramKey("BW2s"), 30);
        StrovanRenderStage stage(&pipeline, 0);
        const auto start = std::chrono::steady_clock::now();
        const KSResult result = stage.Process(params, nullptr, cache);
        times.push_back(msSince(start));
        if (result != kKSResultSuccess) {
            std::fprintf(stderr, "render failed: %d\n", result);
            return 1;
        }
    }
    std::printf("%s %dx%d float ProPhoto, %d threads: %.1f ms per pass (median of 3)\n", colour ? "colour" : "bw",
                kWidth, kHeight, threads, median3(times));
    return 0;
}

int blur(const std::vector<float>& sigmas)
{
    KSImageBuffer plane(PixelOrganization(ColorModelGray, 1, false, kColorSpaceProPhoto),
                        IntRect(0, 0, kWidth, kHeight), 4, false);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    auto* p = reinterpret_cast<float*>(plane.data);
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        p[i] = dist(gen);
    DummyAbortTester abort;
    DummyProgressUpdateSink quiet;
    for (float sigma : sigmas) {
        std::vector<double> times;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            blurImageChannels(plane, plane.bounds, 1, abort, quiet, sigma, sigma, 0.0, 1.0);
            times.push_back(msSince(start));
        }
        std::printf("blur sigma %g on %dx%d float: %.1f ms (median of 3)\n", double(sigma), kWidth, kHeight,
                    median3(times));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 && std::strcmp(argv[1], "--mode") == 0 ? argv[2] : "bw";
    if (mode == "blur") {
        std::vector<float> sigmas;
        for (int i = 3; i < argc; ++i)
            sigmas.push_back(std::stof(argv[i]));
        if (sigmas.empty())
            sigmas = {3.0f, 10.0f, 30.0f};
        return blur(sigmas);
    }
    return renderLook(mode == "colour");
}
