// Output sharpening (High, radius 3.25) of an 8000 x 5333 16-bit RGB image on 1 and 8
// threads, beside the same unsharp mask built from libvips operations in memory (when
// built with Debian's libvips-dev): the mean of the bands, its Gaussian blur of the same
// sigma and reach, the edge weight, the gain of the mean and its product with every band.
// --write-ppm=<path> writes the same pixels as a 16-bit PPM for the peer tool;
// --print-sigma prints the blur sigma the render uses for it.
#ifdef STROVAN_BENCH_HAVE_VIPS
// Before Qt: GLib's headers use a name that Qt defines as a macro.
#include <vips/vips.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <QThread>

#include <benchmark/benchmark.h>

#include "FrameworkLib/mediaitems/MediaParams.h"
#include "FrameworkLib/render/OutputSharpenPipeline.h"
#include "kslib/KSImageBuffer.h"

namespace {

constexpr int kWidth = 8000, kHeight = 5333;
constexpr int kAmountHigh = 3;
constexpr float kRadius = 3.25f;

// A smooth gradient with fine detail, so that the mask has edges everywhere.
std::shared_ptr<KSImageBuffer> makeImage()
{
    PixelOrganization org(ColorModelRGB, 3, false, 1003);
    org.orientation = 1;
    auto img = std::make_shared<KSImageBuffer>(org, IntRect(0, 0, kWidth, kHeight), 2, false);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<unsigned short*>(img->PixelAddress(0, y));
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int base = (x * 3 + y * 2 + c * 4000) % 28000;
                const int detail = ((x / 3 + y / 5 + c) % 7) * 600;
                row[x * 3 + c] = (unsigned short)(base + detail);
            }
    }
    return img;
}

MediaParams highParams()
{
    MediaParams params;
    PrintSharpeningParams& s = params.displayParams().outputSharpeningForWrite();
    s.amount = kAmountHigh;
    s.radius = kRadius;
    return params;
}

bool writePpm(const KSImageBuffer& img, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n32768\n", kWidth, kHeight);
    std::vector<unsigned char> line(size_t(kWidth) * 6);
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const unsigned short*>(img.PixelAddress(0, y));
        for (int i = 0; i < kWidth * 3; ++i) {
            line[size_t(i) * 2] = (unsigned char)(row[i] >> 8); // PPM samples are big-endian
            line[size_t(i) * 2 + 1] = (unsigned char)(row[i] & 0xff);
        }
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

const std::shared_ptr<KSImageBuffer>& image()
{
    static const std::shared_ptr<KSImageBuffer> img = makeImage();
    return img;
}

void BM_OutputSharpenHigh(benchmark::State& state)
{
    const auto& source = image();
    const MediaParams params = highParams();
    const int tiles = int(state.range(0));
    for (auto _ : state) {
        auto result = outputSharpenImageBuffer(source, source->bounds, tiles, params, nullptr);
        if (!result || result == source) {
            state.SkipWithError("sharpening failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["threads"] = tiles;
}
BENCHMARK(BM_OutputSharpenHigh)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

#ifdef STROVAN_BENCH_HAVE_VIPS
// The unsharp mask of the render as libvips operations over the same pixels; the result
// is written to memory. The cast to 16 bits clips at 65535 where the render clips at
// 32768, the same one comparison per sample.
bool vipsUnsharp(const KSImageBuffer& img, float sigma, float strength)
{
    const size_t bytes = size_t(kWidth) * size_t(kHeight) * 6;
    if (img.rowBytes != ptrdiff_t(kWidth) * 6)
        return false;
    VipsImage* in = vips_image_new_from_memory(img.data, bytes, kWidth, kHeight, 3, VIPS_FORMAT_USHORT);
    if (!in)
        return false;
    VipsObject* scope = VIPS_OBJECT(vips_image_new());
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(scope, 20));
    const double edge = 50.0 / 255.0, span = 100.0 / 255.0;
    // Our kernel reaches 3 sigma: the tap there is exp(-4.5) of the centre.
    const bool built = !vips_bandmean(in, &t[0], nullptr) && !vips_cast_float(t[0], &t[1], nullptr)
        && !vips_gaussblur(t[1], &t[2], double(sigma), "min_ampl", 0.0111, "precision", VIPS_PRECISION_FLOAT, nullptr)
        && !vips_subtract(t[1], t[2], &t[3], nullptr) // d = L - B
        && !vips_abs(t[3], &t[4], nullptr) && !vips_linear1(t[4], &t[5], 1.0 / span, edge / span, nullptr) // t
        && !vips_linear1(t[5], &t[6], -2.0, 3.0, nullptr) // 3 - 2t
        && !vips_multiply(t[5], t[5], &t[7], nullptr) && !vips_multiply(t[7], t[6], &t[8], nullptr)
        && !vips_relational_const1(t[4], &t[9], VIPS_OPERATION_RELATIONAL_LESSEQ, edge, nullptr)
        && !vips_ifthenelse(t[9], t[8], t[10] = vips_image_new_from_image1(t[8], 1.0), &t[11], nullptr) // w
        && !vips_multiply(t[3], t[11], &t[12], nullptr)
        && !vips_divide(t[12], t[1], &t[13], nullptr) // a zero mean divides to 0: its pixels keep
        && !vips_linear1(t[13], &t[14], double(strength), 1.0, nullptr) // gain
        && !vips_multiply(in, t[14], &t[15], nullptr) && !vips_linear1(t[15], &t[16], 1.0, 0.5, nullptr)
        && !vips_cast_ushort(t[16], &t[17], nullptr);
    bool ok = false;
    if (built) {
        size_t size = 0;
        void* out = vips_image_write_to_memory(t[17], &size);
        ok = out && size == bytes;
        g_free(out);
    }
    g_object_unref(scope);
    g_object_unref(in);
    return ok;
}

void BM_VipsUnsharp(benchmark::State& state)
{
    const auto& source = image();
    const int threads = int(state.range(0));
    const float sigma = outputSharpenSigma(kWidth, 1.0, kRadius);
    vips_concurrency_set(threads);
    vips_cache_set_max(0); // every run computes
    for (auto _ : state) {
        if (!vipsUnsharp(*source, sigma, outputSharpenStrength(kAmountHigh))) {
            state.SkipWithError(vips_error_buffer());
            return;
        }
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_VipsUnsharp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-ppm=", 12) == 0)
            return writePpm(*makeImage(), argv[i] + 12) ? 0 : 1;
        if (std::strcmp(argv[i], "--print-sigma") == 0) {
            std::printf("%.6f\n", double(outputSharpenSigma(kWidth, 1.0, kRadius)));
            return 0;
        }
    }
#ifdef STROVAN_BENCH_HAVE_VIPS
    if (VIPS_INIT(argv[0]))
        return 1;
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
