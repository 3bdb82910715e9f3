// The compiled shadow and highlight filters over a 4000 x 3000 three-channel float image:
// milliseconds per call of each body (plain x86-64, AVX, AVX2) of the parallel and the serial
// build, for the highlight side off (p9 1.225) and on (p9 0.775), median of 11 calls, on the
// runtime's pool of HL_NUM_THREADS threads (8 when unset); then what the dispatching entry adds
// to a call, from bounds queries through it and through the body it picked.
// --write-tiff=<path> writes the same image as a 16-bit RGB TIFF for the peer.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <HalideBuffer.h>
#include <HalideRuntime.h>

#include "Rendering/Halide/ShadowHighlightFilters.h"
#include "ShadowHighlightBenchImage.h"

using namespace shadowhighlight;
using shadowhighlightbench::kHeight;
using shadowhighlightbench::kWidth;

namespace {

constexpr int kRuns = 11;
constexpr int kQueries = 200000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The stage's values for shadows 50 and a highlights amount that gives p9.
int call(FilterCall filter, halide_buffer_t* input, halide_buffer_t* output, float p9)
{
    return filter(input, 6, 4, 50.0f, 1.0f, 0.5f * 9.0f, p9, -1.0f, 0.127f, 0.31f, 0.38f, 0.47f, 0.39f, false, output);
}

const char* levelName(ProcessorLevel level)
{
    switch (level) {
    case ProcessorLevel::Avx2: return "avx2";
    case ProcessorLevel::Avx: return "avx";
    case ProcessorLevel::Plain: return "x86-64";
    }
    return "?";
}

// Nanoseconds per bounds query (the body sizes the input it needs and computes nothing).
double queryNs(FilterCall filter)
{
    halide_dimension_t outDims[3] = {{0, kWidth, 3, 0}, {0, kHeight, 3 * kWidth, 0}, {0, 3, 1, 0}};
    halide_dimension_t inDims[3] = {};
    halide_buffer_t output = {};
    output.type = halide_type_t(halide_type_float, 32);
    output.dimensions = 3;
    output.dim = outDims;
    halide_buffer_t input = output;
    input.dim = inDims;
    const auto start = Clock::now();
    for (int i = 0; i < kQueries; ++i)
        if (call(filter, &input, &output, 0.775f) != 0)
            return -1;
    return msSince(start) * 1e6 / kQueries;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write-tiff=", 0) == 0)
            return shadowhighlightbench::writeTiff(arg.substr(13)) ? 0 : 1;
    }

    const ShadowHighlightFilters& filters = shadowHighlightFilters();
    const char* threadsText = std::getenv("HL_NUM_THREADS");
    const int threads = threadsText != nullptr ? std::atoi(threadsText) : 8;
    halide_set_num_threads(threads);

    Halide::Runtime::Buffer<float> image = Halide::Runtime::Buffer<float>::make_interleaved(kWidth, kHeight, 3);
    image.for_each_element([&](int x, int y, int c) { image(x, y, c) = shadowhighlightbench::sampleAt(x, y, c); });
    Halide::Runtime::Buffer<float> output = Halide::Runtime::Buffer<float>::make_interleaved(kWidth, kHeight, 3);

    std::printf("%d x %d x 3 floats, %d threads, median of %d calls\n", kWidth, kHeight, threads, kRuns);
    std::printf("build     body     p9     median ms  Mpix/s\n");
    for (const CompiledFilter* filter : {&filters.parallel, &filters.serial}) {
        const char* build = filter == &filters.parallel ? "parallel" : "serial";
        for (const CompiledFilterBody& body : filter->bodies)
            for (float p9 : {1.225f, 0.775f}) {
                std::vector<double> ms;
                call(body.call, image.raw_buffer(), output.raw_buffer(), p9); // first touch of the pages
                for (int run = 0; run < kRuns; ++run) {
                    const auto start = Clock::now();
                    if (call(body.call, image.raw_buffer(), output.raw_buffer(), p9) != 0) {
                        std::fprintf(stderr, "%s %s failed\n", build, levelName(body.level));
                        return 1;
                    }
                    ms.push_back(msSince(start));
                }
                std::sort(ms.begin(), ms.end());
                const double median = ms[kRuns / 2];
                std::printf("%-9s %-8s %.3f  %9.1f  %6.1f\n", build, levelName(body.level), double(p9), median,
                            double(kWidth) * kHeight / 1e3 / median);
            }
    }

    // The body the dispatcher picks on this processor, as its feature test would.
    const ProcessorLevel picked = __builtin_cpu_supports("avx2") ? ProcessorLevel::Avx2
        : __builtin_cpu_supports("avx")                          ? ProcessorLevel::Avx
                                                                 : ProcessorLevel::Plain;
    const double throughDispatcher = queryNs(filters.parallel.call);
    const double direct = queryNs(filters.parallel.body(picked).call);
    if (throughDispatcher < 0 || direct < 0) {
        std::fprintf(stderr, "bounds query failed\n");
        return 1;
    }
    std::printf("bounds query: %.1f ns through the dispatcher, %.1f ns through the %s body: %.1f ns per call\n",
                throughDispatcher, direct, levelName(picked), throughDispatcher - direct);
    return 0;
}
