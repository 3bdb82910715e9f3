#include "Rendering/Halide/ShadowHighlightGraph.h"

#include "Rendering/Halide/ShadowHighlightMath.h"

using Halide::Expr;
using Halide::Func;

namespace shadowhighlight {

void ShadowHighlightInputs::setBounds(const Halide::Internal::Dimension& dx, const Halide::Internal::Dimension& dy,
                                      const Halide::Internal::Dimension& dc)
{
    xMin = dx.min();
    xMax = dx.max();
    yMin = dy.min();
    yMax = dy.max();
    cMin = dc.min();
    cMax = dc.max();
}

std::vector<Func> ShadowHighlightGraph::funcs() const
{
    std::vector<Func> all{intensity};
    for (int j = 1; j <= 5; ++j) {
        all.push_back(highlightGuide[size_t(j)]);
        all.push_back(highlightPyramid[size_t(j)]);
    }
    for (int j = 5; j >= 0; --j)
        all.push_back(highlightOut[size_t(j)]);
    all.insert(all.end(), {shadowMask, highlights, color, color2, shadowIntensity, shadowMask1, remap});
    for (int j = 0; j <= 5; ++j)
        all.push_back(shadowPyramid[size_t(j)]);
    for (int j = 1; j <= 5; ++j)
        all.push_back(shadowGuide[size_t(j)]);
    for (int j = 5; j >= 0; --j)
        all.push_back(shadowOut[size_t(j)]);
    all.push_back(shadowColor);
    all.push_back(output);
    return all;
}

void ShadowHighlightGraph::addRequirements(Halide::Pipeline& pipeline) const
{
    for (const ShadowHighlightRequirement& r : requirements)
        pipeline.add_requirement(r.condition, r.message);
}

namespace {

// Decimation by 2 after the separable (1, 3, 3, 1) / 8 blur: output (x, y) reads columns
// 2x - 1 .. 2x + 2 and rows 2y - 1 .. 2y + 2.
template <typename At> Expr decimate(At at, const Expr& x, const Expr& y)
{
    auto row
        = [&](const Expr& r) { return at(2 * x - 1, r) + 3.0f * (at(2 * x, r) + at(2 * x + 1, r)) + at(2 * x + 2, r); };
    return (row(2 * y - 1) * 0.125f + (row(2 * y) + row(2 * y + 1)) * 0.375f + row(2 * y + 2) * 0.125f) * 0.125f;
}

// Upsampling by 2: weight 0.75 on the coarse element under (x, y) and 0.25 on its neighbour on
// the element's side, per axis (left or above for an even coordinate, right or below for an odd one).
struct UpsampleTaps
{
    Expr xa, xb, ya, yb;
    UpsampleTaps(const Expr& x, const Expr& y)
        : xa(x / 2), xb(x / 2 - 1 + 2 * (x % 2)), ya(y / 2), yb(y / 2 - 1 + 2 * (y % 2))
    {}
    // The row pass on coarse row r.
    template <typename At> Expr row(At at, const Expr& r) const { return 0.75f * at(xa, r) + 0.25f * at(xb, r); }
    template <typename At> Expr value(At at) const { return row(at, ya) * 0.75f + row(at, yb) * 0.25f; }
};

Func named(const std::string& name)
{
    return Func(name);
}

} // namespace

ShadowHighlightGraph buildShadowHighlightGraph(const ShadowHighlightInputs& in, const ShadowHighlightNames& names)
{
    ShadowHighlightGraph g;
    const Halide::Var &x = g.x, &y = g.y, &c = g.c, &k = g.k;

    // The input with its edges repeated in x, y and channel.
    auto clamped = [&](const Expr& px, const Expr& py, const Expr& pc) {
        return in.image(Halide::clamp(px, in.xMin, in.xMax), Halide::clamp(py, in.yMin, in.yMax),
                        Halide::clamp(pc, in.cMin, in.cMax));
    };

    const Expr gain = detailGain(in.p9);
    const Expr levelScale = Halide::cast<float>(in.p1 - 1);
    const Expr levelSpacing = 1.0f / levelScale;
    const Expr topIndex = 256 * (in.p1 - 1);

    // ---- Highlight side ----
    const Expr red = clamped(x, y, 0), green = clamped(x, y, 1), blue = clamped(x, y, 2);
    g.intensity = named(names.intensity);
    g.intensity(x, y) = finiteIntensity(((0.098f * doubleLog(blue) + 0.504f * doubleLog(green)) + kBlackIntensity)
                                            + 0.257f * doubleLog(red),
                                        {red, green, blue});

    for (int j = 1; j <= 5; ++j) {
        const size_t lj = size_t(j);
        g.highlightGuide[lj] = named(names.highlightGuide[lj]);
        g.highlightPyramid[lj] = named(names.highlightPyramid[lj]);
        const Func guideBelow = j == 1 ? g.intensity : g.highlightGuide[lj - 1];
        g.highlightGuide[lj](x, y) = decimate([&](const Expr& u, const Expr& v) { return guideBelow(u, v); }, x, y);
        if (j == 1) {
            // Three level planes, all made from the same intensity.
            g.highlightPyramid[1](x, y, k)
                = decimate([&](const Expr& u, const Expr& v) { return g.intensity(u, v); }, x, y);
        } else {
            const Func below = g.highlightPyramid[lj - 1];
            g.highlightPyramid[lj](x, y, k)
                = decimate([&](const Expr& u, const Expr& v) { return below(u, v, k); }, x, y);
        }
    }

    // Coarsest output level: the two planes of level 5 that bracket 2 x the guide.
    {
        g.highlightOut[5] = named(names.highlightOut[5]);
        const Expr s = g.highlightGuide[5](x, y) + g.highlightGuide[5](x, y);
        g.highlightOut[5](x, y) = planeBlend(s, 1, [&](const Expr& i) { return g.highlightPyramid[5](x, y, i); });
    }

    g.shadowMask = named(names.shadowMask);
    g.shadowMask(x, y) = highlightBandMask(g.intensity(x, y), in.p10, in.p11, in.p12);

    // Collapse of the detail-boosted pyramid, coarsest first; level 0 takes the intensity itself
    // as the band-pass source of every plane.
    for (int j = 4; j >= 0; --j) {
        const size_t lj = size_t(j);
        g.highlightOut[lj] = named(names.highlightOut[lj]);
        const Func guide = j == 0 ? g.intensity : g.highlightGuide[lj];
        const Func coarser = g.highlightPyramid[lj + 1];
        const Func coarserOut = g.highlightOut[lj + 1];
        const UpsampleTaps up(x, y);
        const Expr s = guide(x, y) + guide(x, y);
        const Expr i = clampedIndex(s, 0, 1);
        const Expr f = s - Halide::cast<float>(i);
        auto detail = [&](const Expr& plane) {
            const Expr source = j == 0 ? g.intensity(x, y) : g.highlightPyramid[lj](x, y, plane);
            return source - up.value([&](const Expr& u, const Expr& v) { return coarser(u, v, plane); });
        };
        auto coarse = [&](const Expr& u, const Expr& v) { return coarserOut(u, v); };
        g.highlightOut[lj](x, y) = ((detail(i + 1) * gain) * f + (detail(i) * gain) * (1.0f - f))
            + 0.75f * up.row(coarse, up.ya) + 0.25f * up.row(coarse, up.yb);
    }

    g.highlights = named(names.highlights);
    g.highlights(x, y, c) = (g.shadowMask(x, y) * in.p9)
        * (((doubleLog(clamped(x, y, c)) + 0.01f) / (g.intensity(x, y) + 0.01f)) * g.highlightOut[0](x, y));

    g.color = named(names.color);
    g.color(x, y, c) = doubleLogInverse(g.highlights(x, y, c));

    // With p9 at 1 or more the highlight side leaves the masked input.
    g.color2 = named(names.color2);
    g.color2(x, y, c) = Halide::select(in.p9 >= 1.0f, g.shadowMask(x, y) * in.image(x, y, c), g.color(x, y, c));

    // ---- Shadow side ----
    g.shadowIntensity = named(names.shadowIntensity);
    g.shadowIntensity(x, y)
        = finiteIntensity(((0.098f * blue + 0.504f * green) + kBlackIntensity) + 0.257f * red, {red, green, blue});

    g.shadowMask1 = named(names.shadowMask1);
    g.shadowMask1(x, y) = shadowBandMask(g.shadowIntensity(x, y), in.p6, in.p7, in.p8);

    g.remap = named(names.remap);
    g.remap(x) = remapEntry(x, in.p2);

    // Level 0 of the remapped pyramid: the soft-clipped intensity moved towards intensity level
    // k, plus the remap curve at the pixel's distance from that level.
    {
        g.shadowPyramid[0] = named(names.shadowPyramid[0]);
        const Expr i0 = g.shadowIntensity(x, y);
        const Expr soft = (1.0f / (Halide::exp((0.0f - i0) * 20.0f) + 1.0f) * 0.2f - 0.1f) * in.p5;
        const Expr level = Halide::cast<float>(k) * levelSpacing;
        const Expr base = (soft - level) * in.p3 + level;
        const Expr q = clampedIndex((i0 * levelScale) * 256.0f, 0, topIndex);
        g.shadowPyramid[0](x, y, k) = base + g.remap(q - 256 * k);
    }

    for (int j = 1; j <= 5; ++j) {
        const size_t lj = size_t(j);
        g.shadowPyramid[lj] = named(names.shadowPyramid[lj]);
        g.shadowGuide[lj] = named(names.shadowGuide[lj]);
        const Func below = g.shadowPyramid[lj - 1];
        const Func guideBelow = j == 1 ? g.shadowIntensity : g.shadowGuide[lj - 1];
        g.shadowPyramid[lj](x, y, k) = decimate([&](const Expr& u, const Expr& v) { return below(u, v, k); }, x, y);
        g.shadowGuide[lj](x, y) = decimate([&](const Expr& u, const Expr& v) { return guideBelow(u, v); }, x, y);
    }

    {
        g.shadowOut[5] = named(names.shadowOut[5]);
        const Expr v = g.shadowGuide[5](x, y) * levelScale;
        g.shadowOut[5](x, y) = planeBlend(v, in.p1 - 2, [&](const Expr& i) { return g.shadowPyramid[5](x, y, i); });
    }

    for (int j = 4; j >= 0; --j) {
        const size_t lj = size_t(j);
        g.shadowOut[lj] = named(names.shadowOut[lj]);
        const Func guide = j == 0 ? g.shadowIntensity : g.shadowGuide[lj];
        const Func level = g.shadowPyramid[lj];
        const Func coarser = g.shadowPyramid[lj + 1];
        const Func coarserOut = g.shadowOut[lj + 1];
        const UpsampleTaps up(x, y);
        const Expr v = guide(x, y) * levelScale;
        const Expr i = clampedIndex(v, 0, in.p1 - 2);
        const Expr t = v - Halide::cast<float>(i);
        auto laplacian = [&](const Expr& plane) {
            return level(x, y, plane) - up.value([&](const Expr& u, const Expr& w) { return coarser(u, w, plane); });
        };
        auto coarse = [&](const Expr& u, const Expr& w) { return coarserOut(u, w); };
        g.shadowOut[lj](x, y) = ((t * laplacian(i + 1) + (1.0f - t) * laplacian(i)) + 0.75f * up.row(coarse, up.ya))
            + 0.25f * up.row(coarse, up.yb);
    }

    g.shadowColor = named(names.shadowColor);
    g.shadowColor(x, y, c) = Halide::max(
        ((clamped(x, y, c) * g.shadowOut[0](x, y)) / g.shadowIntensity(x, y)) * g.shadowMask1(x, y), 0.0f);

    g.output = named(names.output);
    g.output(x, y, c) = (g.color2(x, y, c) + ((1.0f - g.shadowMask(x, y)) - g.shadowMask1(x, y)) * in.image(x, y, c))
        + g.shadowColor(x, y, c);

    // Scalars that would make the picture NaN: a level spacing of 1 / 0 (or a negative one), a
    // remap curve of 0 / 0, and any non-finite float.
    g.requirements.push_back({in.p1 >= 2, "p1, the number of intensity levels, must be at least 2"});
    g.requirements.push_back({in.p2 != 0.0f, "p2, the steepness of the remap curve, must not be 0"});
    const std::vector<std::pair<Expr, const char*>> floats
        = {{in.p2, "p2"}, {in.p3, "p3"}, {in.p5, "p5"},   {in.p9, "p9"},   {in.p6, "p6"},
           {in.p7, "p7"}, {in.p8, "p8"}, {in.p10, "p10"}, {in.p11, "p11"}, {in.p12, "p12"}};
    for (const auto& [value, name] : floats)
        g.requirements.push_back({Halide::is_finite(value), std::string(name) + " must be finite"});

    return g;
}

} // namespace shadowhighlight
