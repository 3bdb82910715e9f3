#include "Rendering/Halide/ShadowHighlightRootSchedule.h"

#include "Rendering/Halide/ShadowHighlightGraph.h"

namespace shadowhighlight {

void scheduleAllAtRoot(ShadowHighlightGraph& graph, int vectorWidth, bool parallelRows)
{
    for (Halide::Func f : graph.funcs()) {
        if (f.name() == graph.shadowPyramid[0].name())
            continue;
        if (f.name() != graph.output.name())
            f.compute_root();
        if (f.dimensions() == 1) {
            f.vectorize(graph.x, vectorWidth);
            continue;
        }
        f.vectorize(graph.x, vectorWidth);
        if (parallelRows)
            f.parallel(graph.y);
    }
}

} // namespace shadowhighlight
