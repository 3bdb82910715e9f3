// The compiled shadow and highlight filters over a three-channel float image: milliseconds per
// call and the most bytes the call held at once, for each body (plain x86-64, AVX, AVX2) of the
// parallel and the serial build, with the highlight side off (p9 1.225) and on (p9 0.775),
// median of the calls; then what the dispatching entry adds to a call, from bounds queries
// through it and through the body it picked.
// Options: --size=<w>x<h> (4000x3000), --threads=<n> (the runtime's pool; HL_NUM_THREADS, else
// 8), --runs=<n> (11), --build=parallel|serial (both), --write-tiff=<path> (the same image as a
// 16-bit RGB TIFF for the peer, then exit).

#include <algorithm>
#include <atomic>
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

namespace {

constexpr int kQueries = 200000;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Bytes the filter holds, counted through the runtime's allocator. The size of each block sits
// in front of it, past the runtime's alignment.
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
double queryNs(FilterCall filter, int width, int height)
{
    halide_dimension_t outDims[3] = {{0, width, 3, 0}, {0, height, 3 * width, 0}, {0, 3, 1, 0}};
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
    int width = shadowhighlightbench::kWidth, height = shadowhighlightbench::kHeight, runs = 11;
    const char* threadsText = std::getenv("HL_NUM_THREADS");
    int threads = threadsText != nullptr ? std::atoi(threadsText) : 8;
    std::string builds = "both";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write-tiff=", 0) == 0)
            return shadowhighlightbench::writeTiff(arg.substr(13), width, height) ? 0 : 1;
        if (arg.rfind("--size=", 0) == 0 && std::sscanf(arg.c_str() + 7, "%dx%d", &width, &height) == 2)
            continue;
        if (arg.rfind("--threads=", 0) == 0)
            threads = std::atoi(arg.c_str() + 10);
        else if (arg.rfind("--runs=", 0) == 0)
            runs = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--build=", 0) == 0)
            builds = arg.substr(8);
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }

    const ShadowHighlightFilters& filters = shadowHighlightFilters();
    halide_set_num_threads(threads);
    halide_set_custom_malloc(countedMalloc);
    halide_set_custom_free(countedFree);

    Halide::Runtime::Buffer<float> image = Halide::Runtime::Buffer<float>::make_interleaved(width, height, 3);
    image.for_each_element([&](int x, int y, int c) { image(x, y, c) = shadowhighlightbench::sampleAt(x, y, c); });
    Halide::Runtime::Buffer<float> output = Halide::Runtime::Buffer<float>::make_interleaved(width, height, 3);

    std::printf("%d x %d x 3 floats, %d threads, median of %d calls\n", width, height, threads, runs);
    std::printf("build     body     p9     median ms  Mpix/s  peak MB\n");
    std::vector<const CompiledFilter*> chosen;
    if (builds != "serial")
        chosen.push_back(&filters.parallel);
    if (builds != "parallel")
        chosen.push_back(&filters.serial);
    for (const CompiledFilter* filter : chosen) {
        const char* build = filter == &filters.parallel ? "parallel" : "serial";
        for (const CompiledFilterBody& body : filter->bodies)
            for (float p9 : {1.225f, 0.775f}) {
                std::vector<double> ms;
                peakBytes = 0;
                call(body.call, image.raw_buffer(), output.raw_buffer(), p9); // first touch of the pages
                for (int run = 0; run < runs; ++run) {
                    const auto start = Clock::now();
                    if (call(body.call, image.raw_buffer(), output.raw_buffer(), p9) != 0) {
                        std::fprintf(stderr, "%s %s failed\n", build, levelName(body.level));
                        return 1;
                    }
                    ms.push_back(msSince(start));
                }
                std::sort(ms.begin(), ms.end());
                const double median = ms[ms.size() / 2];
                std::printf("%-9s %-8s %.3f  %9.1f  %6.1f  %7.1f\n", build, levelName(body.level), double(p9), median,
                            double(width) * height / 1e3 / median, double(peakBytes.load()) / 1e6);
            }
    }

    // The body the dispatcher picks on this processor, as its feature test would.
    const ProcessorLevel picked = __builtin_cpu_supports("avx2") ? ProcessorLevel::Avx2
        : __builtin_cpu_supports("avx")                          ? ProcessorLevel::Avx
                                                                 : ProcessorLevel::Plain;
    const double throughDispatcher = queryNs(filters.parallel.call, width, height);
    const double direct = queryNs(filters.parallel.body(picked).call, width, height);
    if (throughDispatcher < 0 || direct < 0) {
        std::fprintf(stderr, "bounds query failed\n");
        return 1;
    }
    std::printf("bounds query: %.1f ns through the dispatcher, %.1f ns through the %s body: %.1f ns per call\n",
                throughDispatcher, direct, levelName(picked), throughDispatcher - direct);
    return 0;
}
