#pragma once

// The shadow and highlight filter as one graph of Halide Funcs, without a schedule: the
// highlight side (a detail-boosted pyramid collapse in the double-log domain, weighted by a
// tonal-band mask), the shadow side (a fast local Laplacian over p1 intensity levels, weighted
// by a shadow mask) and the blend of both with the input. The generators of the compiled
// filter build it from their own inputs, name its Funcs from their own table and add their
// schedule; so do the tests and the benchmark.

#include <array>
#include <string>
#include <vector>

#include <Halide.h>

namespace shadowhighlight {

// The names of the Funcs, which the compiled filter's error reports carry. Index j of an array
// is pyramid level j (full resolution / 2^j); unused entries are empty.
struct ShadowHighlightNames
{
    std::string intensity = "intensity";
    std::array<std::string, 6> highlightGuide = {"", "f20", "f21", "f22", "f23", "f24"};
    std::array<std::string, 6> highlightPyramid = {"", "f4", "f5", "f6", "f7", "f8"};
    std::array<std::string, 6> highlightOut = {"f35", "f36", "f37", "f38", "f39", "f40"};
    std::string shadowMask = "shadowMask";
    std::string highlights = "highlights";
    std::string color = "color";
    std::string color2 = "color2";
    std::string shadowIntensity = "intensity$1";
    std::string shadowMask1 = "shadowMask$1";
    std::string remap = "remap";
    std::array<std::string, 6> shadowPyramid = {"remappedBase", "f84", "f85", "f86", "f87", "f88"};
    std::array<std::string, 6> shadowGuide = {"", "f120", "f121", "f122", "f123", "intensityLevel5"};
    std::array<std::string, 6> shadowOut = {"f145", "f146", "f147", "f148", "f149", "f150"};
    std::string shadowColor = "shadowColor";
    std::string output = "shadowHighlightFilterParallel";
};

// The filter's inputs: the float image (x, y, c) with the bounds that its edge repetition uses,
// and the scalars in the filter's argument order (p0 and p13 are accepted and never read).
struct ShadowHighlightInputs
{
    Halide::Func image;
    Halide::Expr xMin, xMax, yMin, yMax, cMin, cMax;
    Halide::Expr p0, p1, p2, p3, p5, p9, p6, p7, p8, p10, p11, p12, p13;

    // Takes the edge bounds from the image argument's dimensions.
    void setBounds(const Halide::Internal::Dimension& x, const Halide::Internal::Dimension& y,
                   const Halide::Internal::Dimension& c);
};

// A condition that the scalars must meet for a finite picture, with the text of its report.
struct ShadowHighlightRequirement
{
    Halide::Expr condition;
    std::string message;
};

struct ShadowHighlightGraph
{
    Halide::Var x{"x"}, y{"y"}, c{"c"}, k{"k"};

    // Highlight side.
    Halide::Func intensity;
    std::array<Halide::Func, 6> highlightGuide; // levels 1..5 of intensity
    std::array<Halide::Func, 6> highlightPyramid; // levels 1..5, planes k = 0..2
    std::array<Halide::Func, 6> highlightOut; // collapsed levels 0..5
    Halide::Func shadowMask;
    Halide::Func highlights; // (x, y, c)
    Halide::Func color; // (x, y, c), c = 0..3
    Halide::Func color2; // (x, y, c)

    // Shadow side.
    Halide::Func shadowIntensity;
    Halide::Func shadowMask1;
    Halide::Func remap; // (x): table index
    std::array<Halide::Func, 6> shadowPyramid; // level 0 (remapped base) to 5, planes k
    std::array<Halide::Func, 6> shadowGuide; // levels 1..5 of shadowIntensity
    std::array<Halide::Func, 6> shadowOut; // collapsed levels 0..5
    Halide::Func shadowColor; // (x, y, c)

    Halide::Func output; // (x, y, c)

    std::vector<ShadowHighlightRequirement> requirements;

    // Every Func of the graph with a stored form, coarsest last within each family.
    std::vector<Halide::Func> funcs() const;

    // Adds the requirements to a pipeline made from output.
    void addRequirements(Halide::Pipeline& pipeline) const;
};

ShadowHighlightGraph buildShadowHighlightGraph(const ShadowHighlightInputs& inputs,
                                               const ShadowHighlightNames& names = ShadowHighlightNames());

} // namespace shadowhighlight
