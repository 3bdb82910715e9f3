// The two ahead-of-time builds of the shadow and highlight filter: the parallel one, which the
// shadows and highlights stage calls on multi-threaded renders, and the serial one of its
// diagnostic modes. Both take the same fifteen arguments under their own names and compile the
// same graph; only their schedules differ.

#include <string>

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

// The parallel filter: every stage at root in strips of rows run on the runtime's pool, x in
// vectors of 8; the collapse of each output pyramid runs inside the strips of its colour stage,
// each level in a sliding window of rows. A shorter last strip is guarded rather than moved up
// over the one before it, so no two tasks ever store the same rows. Stages that only the
// highlight side reads get empty regions, and so no memory, when p9 is 1 or more.
void scheduleParallel(shadowhighlight::ShadowHighlightGraph& g, Func output, const Expr& p9)
{
    using Halide::TailStrategy;
    const Var &x = g.x, &y = g.y, &c = g.c, &k = g.k;
    const Var yo("yo"), yi("yi"), xo("xo"), xi("xi");
    // Funcs are handles: scheduling a copy schedules the stage.
    const auto root = [&](Func f) {
        f.compute_root().vectorize(x, 8);
        return f;
    };
    const auto strips = [&](Func f, int rows) { f.split(y, yo, yi, rows, TailStrategy::GuardWithIf).parallel(yo); };
    // A pyramid level of several planes computes every plane of a row before the next row.
    const auto planeLevel = [&](Func f, int level) {
        root(f);
        if (level < 5) {
            f.reorder(x, k, y);
            strips(f, 64);
        } else {
            f.parallel(k);
        }
    };
    const auto singleLevel = [&](Func f, int level) {
        root(f);
        if (level < 5)
            strips(f, 64);
        else
            f.parallel(y);
    };
    // The finer levels of a collapse, computed row by row inside the strips of their colour
    // stage and kept in windows of `rows` rows.
    const auto collapseLevel = [&](Func f, Func colour, int rows) {
        f.store_at(colour, yo).compute_at(colour, yi).vectorize(x, 8).fold_storage(y, rows);
    };

    // Highlight side.
    root(g.intensity);
    strips(g.intensity, 16);
    for (int j = 1; j <= 5; ++j) {
        planeLevel(g.highlightPyramid[size_t(j)], j);
        singleLevel(g.highlightGuide[size_t(j)], j);
    }
    root(g.highlightOut[5]).parallel(y);
    root(g.shadowMask);
    strips(g.shadowMask, 16);
    for (int j = 0; j <= 4; ++j)
        collapseLevel(g.highlightOut[size_t(j)], g.color, 64);
    // Once per call, its four planes inside each strip; an output channel outside 0..3 is refused
    // before anything is computed.
    root(g.color).bound(c, 0, 4).split(y, yo, yi, 32, TailStrategy::GuardWithIf).reorder(x, c, yi, yo).parallel(yo);
    root(g.color2);
    strips(g.color2, 16);
    g.color2.specialize(p9 >= 1.0f);

    // Shadow side.
    root(g.shadowIntensity);
    strips(g.shadowIntensity, 16);
    root(g.shadowMask1);
    strips(g.shadowMask1, 16);
    g.remap.compute_root().split(x, xo, xi, 24, TailStrategy::GuardWithIf).parallel(xo).vectorize(xi, 8);
    for (int j = 1; j <= 5; ++j) {
        planeLevel(g.shadowPyramid[size_t(j)], j);
        singleLevel(g.shadowGuide[size_t(j)], j);
    }
    root(g.shadowOut[5]).parallel(y);
    for (int j = 0; j <= 4; ++j)
        collapseLevel(g.shadowOut[size_t(j)], g.shadowColor, 16);
    root(g.shadowColor).split(y, yo, yi, 64, TailStrategy::GuardWithIf).reorder(x, c, yi, yo).parallel(yo);

    // The output one channel after the other, each in strips of 8 rows.
    output.split(y, yo, yi, 8, TailStrategy::GuardWithIf).parallel(yo).vectorize(x, 8);
}

// The serial filter: every stage on the caller's thread, at root, x in vectors of 8, except the
// output, which runs one task per 8 rows of each channel on the runtime's pool (the last strip
// guarded, as in the parallel filter). The colour stages go in strips of 8 rows with their
// pyramid collapses in windows of 8 rows, the lightest storage of the two builds.
void scheduleSerial(shadowhighlight::ShadowHighlightGraph& g, Func output, const Expr& p9)
{
    using Halide::TailStrategy;
    const Var &x = g.x, &y = g.y, &c = g.c;
    const Var yo("yo"), yi("yi");
    // The remapped base level and the highlight ratio stay inline in their readers.
    for (Func f : g.funcs()) {
        const std::string name = f.name();
        if (name == g.shadowPyramid[0].name() || name == g.highlights.name() || name == g.output.name())
            continue;
        f.compute_root().vectorize(x, 8);
    }
    for (int j = 0; j <= 4; ++j) {
        g.highlightOut[size_t(j)].store_at(g.color, yo).compute_at(g.color, yi).fold_storage(y, 8);
        g.shadowOut[size_t(j)].store_at(g.shadowColor, yo).compute_at(g.shadowColor, yi).fold_storage(y, 8);
    }
    g.color.bound(c, 0, 4).split(y, yo, yi, 8, TailStrategy::GuardWithIf).reorder(x, c, yi, yo);
    g.shadowColor.split(y, yo, yi, 8, TailStrategy::GuardWithIf).reorder(x, c, yi, yo);
    g.color2.specialize(p9 >= 1.0f);
    output.split(y, yo, yi, 8, TailStrategy::GuardWithIf).parallel(yo).vectorize(x, 8);
}

using Schedule = void (*)(shadowhighlight::ShadowHighlightGraph&, Func, const Expr&);

template <const ArgumentNames& kNames, Schedule kSchedule>
class ShadowHighlightGenerator : public Halide::Generator<ShadowHighlightGenerator<kNames, kSchedule>>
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

        kSchedule(graph, output, p9);

        Halide::Pipeline pipeline = this->get_pipeline();
        graph.addRequirements(pipeline);
    }

private:
    shadowhighlight::ShadowHighlightGraph graph;
};

using ShadowHighlightParallelGenerator = ShadowHighlightGenerator<kParallelNames, scheduleParallel>;
using ShadowHighlightSerialGenerator = ShadowHighlightGenerator<kSerialNames, scheduleSerial>;

} // namespace

HALIDE_REGISTER_GENERATOR(ShadowHighlightParallelGenerator, shadowHighlightFilterParallel)
HALIDE_REGISTER_GENERATOR(ShadowHighlightSerialGenerator, shadowHighlightFilterSerial)
