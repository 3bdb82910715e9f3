#include "Rendering/Halide/ShadowHighlightMath.h"

using Halide::Expr;

namespace shadowhighlight {

Expr doubleLog(const Expr& v)
{
    return Halide::log(Halide::log(v + 1.0f) + 1.0f);
}

Expr doubleLogInverse(const Expr& u)
{
    return Halide::exp(Halide::exp(u) - 1.0f) - 1.0f;
}

Expr clampedIndex(const Expr& v, const Expr& lo, const Expr& hi)
{
    const Expr limited = Halide::clamp(v, Halide::cast<float>(lo), Halide::cast<float>(hi));
    return Halide::select(Halide::is_finite(v), Halide::cast<int>(limited), 0);
}

Expr planeBlend(const Expr& s, const Expr& top, const std::function<Expr(const Expr&)>& plane)
{
    const Expr i = clampedIndex(s, 0, top);
    const Expr w = s - Halide::cast<float>(i);
    return w * plane(i + 1) + (1.0f - w) * plane(i);
}

Expr finiteIntensity(const Expr& v, const std::vector<Expr>& channels)
{
    // Computed without the no-NaN assumption of the default float mode, which would let the
    // compiler drop the test on a value it believes finite. The channels are tested as well:
    // the polynomial log turns a NaN or infinite argument into a finite, meaningless value.
    const Expr strict = Halide::strict_float(v);
    Expr finite = Halide::is_finite(strict);
    for (const Expr& channel : channels)
        finite = finite && Halide::is_finite(channel);
    return Halide::select(finite, strict, kBlackIntensity);
}

Expr detailGain(const Expr& p9)
{
    // Kept as written: the simplifier would otherwise distribute the product (2.4 - p9 x 1.2).
    return Halide::strict_float((2.0f - p9) * 1.2f);
}

namespace {

Expr logistic(const Expr& z)
{
    return 1.0f / (1.0f + Halide::exp(-z));
}

Expr doubleLogistic(const Expr& z)
{
    return 1.0f / (1.0f + Halide::exp(Halide::exp(z)));
}

// The side's steepness; the base of the square root is kept at 0 or above, since a negative
// base would make the side NaN outside its interval, where only the weight 0 should apply.
Expr shoulderSteepness(const Expr& t, const Expr& width)
{
    return 1.0f / ((1.0f + 5.0f * Halide::pow(Halide::max(1.0f - t, 0.0f), 0.5f)) * width);
}

} // namespace

Expr highlightBandMask(const Expr& v, const Expr& lowEdge, const Expr& highEdge, const Expr& width)
{
    const Expr half = 0.5f * width;

    const Expr t = (v - highEdge) / half;
    const Expr g = shoulderSteepness(t, half);
    const Expr up
        = (logistic(15.0f * g * (0.5f - t)) - logistic(-7.5f * g)) / (logistic(7.5f * g) - logistic(-7.5f * g));

    const Expr tl = (v - lowEdge) / width;
    const Expr gl = shoulderSteepness(tl, width);
    const Expr lo = (doubleLogistic(15.0f * gl * (0.5f + tl)) - doubleLogistic(-7.5f * gl))
        / (doubleLogistic(7.5f * gl) - doubleLogistic(-7.5f * gl));

    // Outside its interval a side counts 0 whatever its value there.
    const Expr highSide = Halide::select(highEdge <= v && v <= highEdge + half, up, 0.0f);
    const Expr lowSide = Halide::select(lowEdge - width <= v && v <= lowEdge, lo, 0.0f);
    const Expr flat = Halide::select(lowEdge < v && v < highEdge, 1.0f, 0.0f);
    return Halide::clamp(highSide + lowSide + flat, 0.0f, 1.0f);
}

Expr shadowBandMask(const Expr& v, const Expr& p6, const Expr& p7, const Expr& p8)
{
    const Expr g = Halide::select(v > 0.0f, Halide::exp(0.45f * Halide::log(v)), 0.0f);
    const Expr rampEnd = p7 + p8;
    const Expr ramp
        = Halide::select(p7 < g && g < rampEnd, 1.0f - Halide::min(Halide::max((g - p7) / p8, 0.0f), 1.0f), 0.0f);
    const Expr low = Halide::select(g < p6 && p6 < g + p8, 1.0f, 0.0f);
    const Expr band = Halide::select(!(g < p6) && !(p7 < g), 1.0f, 0.0f);
    const Expr m = (ramp + low) + band;
    const Expr decoded = Halide::select(m > 0.0f, Halide::exp(2.2222223f * Halide::log(m)), 0.0f);
    return Halide::max(Halide::min(decoded, 1.0f), 0.0f);
}

Expr remapEntry(const Expr& x, const Expr& p2)
{
    const Expr f = Halide::cast<float>(x);
    // The S curve runs between its values at 38.4 and 217.6 (15 % and 85 % of a level step).
    const Expr s = 1.0f / (Halide::exp((f * 0.00390625f - 0.5f) * -p2) + 1.0f);
    const Expr lo = 1.0f / (Halide::exp(0.35f * p2) + 1.0f);
    const Expr hi = 1.0f / (Halide::exp(-0.35000002f * p2) + 1.0f);
    const Expr middle = ((s - lo) / (hi - lo)) * 0.70000005f + 0.15f;
    const Expr upper = f * 0.001953125f + 0.425f;
    const Expr lower = 0.15f - (1.0f - f * 0.026041666f) * 0.075f;
    return Halide::select(f > 38.4f && f<217.6f, middle, f> 38.4f, upper, lower);
}

} // namespace shadowhighlight
