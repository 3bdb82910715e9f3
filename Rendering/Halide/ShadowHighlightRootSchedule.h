#pragma once

// The plainest schedule of the graph: every stored Func computed at root, rows parallel,
// x vectorised. The remapped level 0 stays inline (it would hold one full-resolution plane per
// intensity level). The tests and the benchmark use it; the compiled filter has its own.

namespace shadowhighlight {

struct ShadowHighlightGraph;

void scheduleAllAtRoot(ShadowHighlightGraph& graph, int vectorWidth, bool parallelRows);

} // namespace shadowhighlight
