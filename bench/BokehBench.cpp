// The lens-blur stage on a 4000 x 3000 float ProPhoto image, amount 100, one tile per thread:
// zoom 0 and 100, without and with a selection mask. The depth pass is timed alone through the
// depth display (its blur tasks only copy the map); the blur pass is the rest. Median of 3.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

std::shared_ptr<KSImageBuffer> makeImage(const IntRect& r)
{
    auto img
        = std::make_shared<KSImageBuffer>(PixelOrganization(ColorModelRGB, 3, false, kColorSpaceProPhoto), r, 4, false);
    for (int y = r.top; y < r.bottom; ++y) {
        float* row = reinterpret_cast<float*>(img->PixelAddress(r.left, y));
        for (int x = 0; x < r.Width(); ++x) {
            row[3 * x] = 0.5f + 0.4f * std::sin(0.01f * float(x));
            row[3 * x + 1] = 0.5f + 0.4f * std::cos(0.013f * float(y));
            row[3 * x + 2] = ((x / 97 + y / 89) % 7 == 0) ? 1.0f : 0.2f;
        }
    }
    return img;
}

} // namespace

int main()
{
    const IntRect full(0, 0, 4000, 3000);
    auto image = makeImage(full);
    auto selection = std::make_shared<KSImageBuffer>(PixelOrganization(), full, 4, false);
    for (int y = 0; y < full.bottom; ++y)
        for (int x = 0; x < full.right; ++x)
            *reinterpret_cast<float*>(selection->PixelAddress(x, y))
                = (x - 2000) * (x - 2000) + (y - 1500) * (y - 1500) < 800 * 800 ? 1.0f : 0.0f;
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
                if (stage.Process(params, std::make_shared<DummyProgressUpdateSink>(), cache) != kKSResultSuccess)
                    std::fprintf(stderr, "render failed\n");
            };
            const double depth = medianMs([&] { run(true); });
            const double whole = medianMs([&] { run(false); });
            std::printf("zoom %3d selection %-3s threads %d: depth %.1f ms, blur %.1f ms, whole %.1f ms\n", zoom,
                        withSelection ? "yes" : "no", threads, depth, whole - depth, whole);
        }
    return 0;
}
