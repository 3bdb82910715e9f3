// The two ahead-of-time builds of the shadow and highlight filter: the parallel one, which the
// shadows and highlights stage calls on multi-threaded renders, and the serial one of its
// diagnostic modes. Both take the same fifteen arguments under their own names and compile the
// same graph; only their schedules differ.

#include <Halide.h>

#include "Rendering/Halide/ShadowHighlightGraph.h"

namespace {

using Halide::Expr;
using Halide::Func;
using Halide::Var;

// The argument names of one build: its scalars in call order and its output (which bears the
// filter's own name).
struct ArgumentNames
{
    const char* p0;
    const char* p1;
    const char* p2;
    const char* p3;
    const char* p5;
    const char* p9;
    const char* p6;
    const char* p7;
    const char* p8;
    const char* p10;
    const char* p11;
    const char* p12;
    const char* p13;
    const char* output;
};

constexpr ArgumentNames kParallelNames = {"p0", "p1", "p2",  "p3",  "p5",  "p9",  "p6",
                                          "p7", "p8", "p10", "p11", "p12", "p13", "shadowHighlightFilterParallel"};
constexpr ArgumentNames kSerialNames = {"p14", "p15", "p16", "p17", "p19", "p23", "p20",
                                        "p21", "p22", "p24", "p25", "p26", "p27", "shadowHighlightFilterSerial"};

template <const ArgumentNames& kNames>
class ShadowHighlightGenerator : public Halide::Generator<ShadowHighlightGenerator<kNames>>
{
public:
    template <typename T> using Input = Halide::GeneratorInput<T>;
    template <typename T> using Output = Halide::GeneratorOutput<T>;

    // Order and defaults are the filter's published argument list: the first int defaults to
    // 6, every other scalar to 0 (false).
    Input<Halide::Buffer<float>> inputImage{"inputImage", 3};
    Input<int> p0{kNames.p0, 6};
    Input<int> p1{kNames.p1, 0};
    Input<float> p2{kNames.p2, 0.0f};
    Input<float> p3{kNames.p3, 0.0f};
    Input<float> p5{kNames.p5, 0.0f};
    Input<float> p9{kNames.p9, 0.0f};
    Input<float> p6{kNames.p6, 0.0f};
    Input<float> p7{kNames.p7, 0.0f};
    Input<float> p8{kNames.p8, 0.0f};
    Input<float> p10{kNames.p10, 0.0f};
    Input<float> p11{kNames.p11, 0.0f};
    Input<float> p12{kNames.p12, 0.0f};
    Input<bool> p13{kNames.p13, false};
    Output<Halide::Buffer<float>> output{kNames.output, 3};

    void generate()
    {
        shadowhighlight::ShadowHighlightInputs in;
        in.image = inputImage;
        in.setBounds(inputImage.dim(0), inputImage.dim(1), inputImage.dim(2));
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
        // The output argument bears the filter's name, so the graph's last Func takes another.
        // Halide makes every Func name unique within the process, and the generator runs once
        // per processor target, so a Func named in the usual way would be called
        // "shadowHighlightFilterParallel$2" in the dispatcher's argument list; a Func made from
        // an internal Function keeps its name exactly.
        shadowhighlight::ShadowHighlightNames names;
        names.output = "blend";
        graph = shadowhighlight::buildShadowHighlightGraph(in, names);
        Func result{Halide::Internal::Function(kNames.output)};
        result(graph.x, graph.y, graph.c) = graph.output(graph.x, graph.y, graph.c);
        output = result;
    }

    void schedule()
    {
        // Callers hand over interleaved channels with any pixel stride.
        inputImage.dim(0).set_stride(Expr());
        inputImage.dim(2).set_stride(1);
        output.dim(0).set_stride(Expr());
        output.dim(2).set_stride(1);

        // Every stored stage at root, rows in parallel, x by 8; the remapped base level stays
        // inline (it would hold a full-resolution plane per intensity level).
        for (Func f : graph.funcs()) {
            if (f.name() == graph.shadowPyramid[0].name() || f.name() == graph.output.name())
                continue;
            f.compute_root().vectorize(graph.x, 8);
            if (f.dimensions() > 1)
                f.parallel(graph.y);
        }
        output.vectorize(graph.x, 8).parallel(graph.y);

        Halide::Pipeline pipeline = this->get_pipeline();
        graph.addRequirements(pipeline);
    }

private:
    shadowhighlight::ShadowHighlightGraph graph;
};

using ShadowHighlightParallelGenerator = ShadowHighlightGenerator<kParallelNames>;
using ShadowHighlightSerialGenerator = ShadowHighlightGenerator<kSerialNames>;

} // namespace

HALIDE_REGISTER_GENERATOR(ShadowHighlightParallelGenerator, shadowHighlightFilterParallel)
HALIDE_REGISTER_GENERATOR(ShadowHighlightSerialGenerator, shadowHighlightFilterSerial)
