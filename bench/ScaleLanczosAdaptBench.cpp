// Adaptive Lanczos resize of a 6000 x 4000 RGB 16-bit image: down to 1500 x 1000 and
// up by 2, on one thread and on all threads (horizontal strips, one per thread, as the
// render framework's tiles do). The enlargement is timed into a reused output and into a
// fresh one, whose first-touch page faults (576 MB) weigh as much as the resize. With
// Debian's libvips-dev at build time, libvips' vips_resize (kernel lanczos3, gap 0: the
// same filter, one pass) runs on the same pixels in memory beside it.
// `--write-ppm=<path>` first writes the same pixels as a 16-bit PPM for the peer tools
// (see scale_lanczos_vs_peers.sh).

#ifdef STROVAN_BENCH_HAVE_VIPS
// Before anything that could define GLib's member names as macros.
#include <vips/vips.h>
#endif

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kslib/KSImage.h"
#include "kslib/KSImageUtilsResample.h"

namespace {

const int kWidth = 6000;
const int kHeight = 4000;

// Smooth gradients with a fine pattern, on the 0..32768 scale.
unsigned short SampleAt(int x, int y, int c)
{
    const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(c) * 83492791u;
    const int base = (x * 5 + y * 3 + c * 4000) % 28000;
    return (unsigned short)(base + int(h % 4096));
}

const Image<unsigned short>& Source()
{
    static std::unique_ptr<Image<unsigned short>> image;
    if (!image) {
        image.reset(
            new Image<unsigned short>(PixelOrganization(ColorModelRGB, 3, false), IntRect(0, 0, kWidth, kHeight)));
        for (int y = 0; y < kHeight; ++y) {
            unsigned short* row = image->PixelPtr(0, y);
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = SampleAt(x, y, c);
        }
    }
    return *image;
}

bool WritePpm(const std::string& path)
{
    const Image<unsigned short>& image = Source();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n65535\n", kWidth, kHeight);
    std::vector<unsigned char> row(size_t(kWidth) * 6);
    for (int y = 0; y < kHeight; ++y) {
        const unsigned short* in = image.PixelPtr(0, y);
        for (int i = 0; i < kWidth * 3; ++i) {
            const unsigned v = unsigned(in[i]) * 65535u / 32768u; // our 0..32768 scale to 0..65535
            row[size_t(i) * 2] = (unsigned char)(v >> 8);
            row[size_t(i) * 2 + 1] = (unsigned char)(v & 0xff);
        }
        if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) {
            std::fclose(f);
            return false;
        }
    }
    return std::fclose(f) == 0;
}

int threadsOf(const benchmark::State& state)
{
    return int(state.range(0)) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
}

void ResizeInto(Image<unsigned short>& destination, const IntRect& output, int threads)
{
    const Image<unsigned short>& source = Source();
    const std::vector<IntRect> strips = output.DivideIntoHorizontalStrips(unsigned(threads));
    std::vector<std::thread> workers;
    for (const IntRect& strip : strips)
        workers.emplace_back([&, strip] {
            Image<unsigned short> tile(destination, strip);
            KSImageUtils::ScaleLanczosAdapt(tile, source, source.bounds, output);
        });
    for (std::thread& t : workers)
        t.join();
}

// freshOutput: a new destination every run, its pages first touched by the resize.
void Resize(benchmark::State& state, int outWidth, int outHeight, bool freshOutput = false)
{
    const Image<unsigned short>& source = Source();
    const int threads = threadsOf(state);
    const IntRect output(0, 0, outWidth, outHeight);
    std::unique_ptr<Image<unsigned short>> reused;
    if (!freshOutput)
        reused.reset(new Image<unsigned short>(source.organization, output));
    for (auto _ : state) {
        if (freshOutput) {
            Image<unsigned short> destination(source.organization, output);
            ResizeInto(destination, output, threads);
            benchmark::DoNotOptimize(destination.data);
        } else {
            ResizeInto(*reused, output, threads);
            benchmark::DoNotOptimize(reused->data);
        }
    }
    state.counters["threads"] = double(threads);
}

void BM_LanczosDownTo1500x1000(benchmark::State& state)
{
    Resize(state, 1500, 1000);
}
void BM_LanczosUp2x(benchmark::State& state)
{
    Resize(state, kWidth * 2, kHeight * 2);
}
void BM_LanczosUp2xFreshOutput(benchmark::State& state)
{
    Resize(state, kWidth * 2, kHeight * 2, true);
}

BENCHMARK(BM_LanczosDownTo1500x1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LanczosUp2x)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LanczosUp2xFreshOutput)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef STROVAN_BENCH_HAVE_VIPS
// vips_resize of the same pixels, in memory, into a new output each run as libvips does.
void VipsResize(benchmark::State& state, double scale, int outWidth, int outHeight)
{
    const Image<unsigned short>& source = Source();
    if (source.rowBytes != ptrdiff_t(kWidth) * 6) {
        state.SkipWithError("the source rows are padded");
        return;
    }
    const int threads = threadsOf(state);
    vips_concurrency_set(threads);
    vips_cache_set_max(0); // every run computes
    const size_t inBytes = size_t(kWidth) * size_t(kHeight) * 6;
    const size_t outBytes = size_t(outWidth) * size_t(outHeight) * 6;
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(source.data, inBytes, kWidth, kHeight, 3, VIPS_FORMAT_USHORT);
        VipsImage* out = nullptr;
        bool ok = in && !vips_resize(in, &out, scale, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr);
        if (ok) {
            size_t size = 0;
            void* pixels = vips_image_write_to_memory(out, &size);
            ok = pixels && size == outBytes;
            g_free(pixels);
        }
        if (out)
            g_object_unref(out);
        if (in)
            g_object_unref(in);
        if (!ok) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
    }
    state.counters["threads"] = double(threads);
}

void BM_VipsResizeDownTo1500x1000(benchmark::State& state)
{
    VipsResize(state, 0.25, 1500, 1000);
}
void BM_VipsResizeUp2x(benchmark::State& state)
{
    VipsResize(state, 2.0, kWidth * 2, kHeight * 2);
}
BENCHMARK(BM_VipsResizeDownTo1500x1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsResizeUp2x)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const char* flag = "--write-ppm=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            if (!WritePpm(argv[i] + std::strlen(flag))) {
                std::fprintf(stderr, "cannot write %s\n", argv[i] + std::strlen(flag));
                return 1;
            }
            continue;
        }
        rest.push_back(argv[i]);
    }
#ifdef STROVAN_BENCH_HAVE_VIPS
    if (VIPS_INIT(argv[0]))
        return 1;
#endif
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
