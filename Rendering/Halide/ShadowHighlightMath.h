#pragma once

// Pointwise pieces of the shadow and highlight filter, as Halide expressions. The graph
// (ShadowHighlightGraph) is built from them, and the tests evaluate them on chosen values.
// exp and log are Halide's float32 forms: inline polynomials when vectorised.

#include <functional>
#include <vector>

#include <Halide.h>

namespace shadowhighlight {

// 16/255: the studio-range black of the luma weights, and the value that stands in for a
// pixel whose intensity is not finite.
constexpr float kBlackIntensity = 16.0f / 255.0f;

// log(log(v + 1) + 1) and its inverse exp(exp(u) - 1) - 1.
Halide::Expr doubleLog(const Halide::Expr& v);
Halide::Expr doubleLogInverse(const Halide::Expr& u);

// Float to int for a level or table index: a non-finite value gives 0 (as the classic
// truncating conversion of x86 did through its INT_MIN, which Halide leaves undefined), a
// finite one is clamped to [lo, hi] in float before truncation. The same as truncate-then-clamp
// for every |v| below 2^31.
Halide::Expr clampedIndex(const Halide::Expr& v, const Halide::Expr& lo, const Halide::Expr& hi);

// Linear blend of the two planes that bracket s (planes 0 .. top + 1 stand for s = 0 .. top + 1):
// plane i = the clamped index of s, weight s - i unclamped, so s outside extrapolates.
Halide::Expr planeBlend(const Halide::Expr& s, const Halide::Expr& top,
                        const std::function<Halide::Expr(const Halide::Expr&)>& plane);

// An intensity v that is not finite, or that comes from a channel that is not, becomes black
// before it reaches the pyramids and masks, so that one bad pixel does not spoil every pixel its
// pyramid levels reach. v is evaluated with strict float arithmetic.
Halide::Expr finiteIntensity(const Halide::Expr& v, const std::vector<Halide::Expr>& channels);

// Highlight-side detail gain (2 - p9) x 1.2.
Halide::Expr detailGain(const Halide::Expr& p9);

// Tonal-band mask of the highlight side: 1 between lowEdge and highEdge, falling to 0 within
// width below and width / 2 above, with logistic shoulders.
Halide::Expr highlightBandMask(const Halide::Expr& v, const Halide::Expr& lowEdge, const Halide::Expr& highEdge,
                               const Halide::Expr& width);

// Shadow mask on the gamma-encoded (0.45) intensity: the band [p6, p7], a linear fall-off of
// width p8 above it, decoded with the inverse exponent.
Halide::Expr shadowBandMask(const Halide::Expr& v, const Halide::Expr& p6, const Halide::Expr& p7,
                            const Halide::Expr& p8);

// Entry x of the remap table of steepness p2 (256 entries per intensity level step).
Halide::Expr remapEntry(const Halide::Expr& x, const Halide::Expr& p2);

} // namespace shadowhighlight
