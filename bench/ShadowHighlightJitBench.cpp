// The shadow and highlight graph JIT-compiled with every stage at root, rows parallel and x
// vectorised by 8, over a 4000 x 3000 three-channel float image: milliseconds per run for the
// highlight side off (p9 1.225) and on (p9 0.775), median of 11 runs on 8 threads.
// --write-tiff=<path> writes the same image as a 16-bit RGB TIFF for the peer.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Rendering/Halide/ShadowHighlightGraph.h"
#include "Rendering/Halide/ShadowHighlightRootSchedule.h"
#include "ShadowHighlightBenchImage.h"

namespace {

using shadowhighlightbench::kHeight;
using shadowhighlightbench::kWidth;
using shadowhighlightbench::sampleAt;
constexpr int kRuns = 11;

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write-tiff=", 0) == 0)
            return shadowhighlightbench::writeTiff(arg.substr(13)) ? 0 : 1;
    }

    // The JIT runtime's thread pool reads its size when it starts.
    setenv("HL_NUM_THREADS", "8", 1);

    using namespace shadowhighlight;
    Halide::ImageParam input(Halide::Float(32), 3, "inputImage");
    input.dim(0).set_stride(Halide::Expr());
    input.dim(2).set_stride(1);
    Halide::Param<int> p0("p0"), p1("p1");
    Halide::Param<float> p2("p2"), p3("p3"), p5("p5"), p9("p9"), p6("p6"), p7("p7"), p8("p8"), p10("p10"), p11("p11"),
        p12("p12");
    Halide::Param<bool> p13("p13");
    ShadowHighlightInputs in;
    in.image = input;
    in.setBounds(input.dim(0), input.dim(1), input.dim(2));
    in.p0 = p0;
    in.p1 = p1;
    in.p2 = p2;
    in.p3 = p3;
    in.p5 = p5;
    in.p9 = p9;
    in.p6 = p6;
    in.p7 = p7;
    in.p8 = p8;
    in.p10 = p10;
    in.p11 = p11;
    in.p12 = p12;
    in.p13 = p13;
    ShadowHighlightGraph graph = buildShadowHighlightGraph(in);
    scheduleAllAtRoot(graph, 8, true);
    graph.output.output_buffer().dim(0).set_stride(Halide::Expr());
    graph.output.output_buffer().dim(2).set_stride(1);
    Halide::Pipeline pipeline(graph.output);
    graph.addRequirements(pipeline);
    const auto compileStart = std::chrono::steady_clock::now();
    pipeline.compile_jit();
    const double compileMs
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - compileStart).count();

    Halide::Buffer<float> image = Halide::Buffer<float>::make_interleaved(kWidth, kHeight, 3);
    image.for_each_element([&](int x, int y, int c) { image(x, y, c) = sampleAt(x, y, c); });
    Halide::Buffer<float> output = Halide::Buffer<float>::make_interleaved(kWidth, kHeight, 3);
    input.set(image);
    // The settings of shadows 50 and highlights -50 (p9 0.775), and of highlights +50 (p9 1.225).
    p0.set(6);
    p1.set(4);
    p2.set(50.0f);
    p3.set(1.0f);
    p5.set(0.5f * 9.0f);
    p6.set(-1.0f);
    p7.set(0.127f);
    p8.set(0.31f);
    p10.set(0.38f);
    p11.set(0.47f);
    p12.set(0.39f);
    p13.set(false);

    std::printf("compile %.0f ms\n", compileMs);
    for (float highlight : {1.225f, 0.775f}) {
        p9.set(highlight);
        std::vector<double> ms;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            pipeline.realize(output);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("p9 %.3f: median %.1f ms (%.1f Mpix/s)\n", double(highlight), ms[kRuns / 2],
                    double(kWidth) * kHeight / 1e3 / ms[kRuns / 2]);
    }
    return 0;
}
