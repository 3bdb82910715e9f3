#include "GenFilter/filters/BasicToneTables.h"

#include <algorithm>
#include <cmath>

#include "GenFilter/filters/ToneKernelHelpers.h"
#include "GenFilter/filters/ToneTables.h"
#include "GenFilter/filters/WhiteBalanceMatrices.h"
#include "platform/dng/DngDefaultToneCurve.h"

namespace {

constexpr int kTableSize = 65536;

// Linear interpolation in a small table at a fractional position.
double tableAt(const double* t, int count, double position)
{
    const int i0 = int(std::floor(position)), i1 = int(std::ceil(position));
    if (i0 < 0)
        return t[0];
    if (i1 >= count)
        return t[count - 1];
    if (i0 == i1)
        return t[i0];
    return t[i0] + (t[i1] - t[i0]) * (position - i0);
}

} // namespace

std::shared_ptr<const std::vector<int>> sharedForwardToneTable()
{
    std::shared_ptr<const std::vector<int>> forward, inverse;
    buildToneTables(forward, inverse);
    return forward;
}

std::shared_ptr<const std::vector<int>> sharedInverseToneTable()
{
    std::shared_ptr<const std::vector<int>> forward, inverse;
    buildToneTables(forward, inverse);
    return inverse;
}

double evShoulderCurve(double x, double ev, double* whiteInput)
{
    static const double kHeight[5]
        = {1.0, 0.5568914789392341, 0.2604043393783113, 0.10790267699924161, 0.044069650672709355};
    static const double kToe[6] = {1.0, 0.5, 0.15, 0.0625, 0.03125, 0.015625};
    if (ev == 0.0)
        return x;
    const double c = ev > -5.0 ? (ev < 0.0 ? ev : 0.0) : -5.0; // NaN to -5
    const double h = c >= -1.0 ? 1.0 : tableAt(kHeight, 5, -1.0 - c);
    const double o = tableAt(kToe, 6, -c);
    double a, b;
    if (c == -1.0) {
        a = (1.0 - o) * 1.7777777777777777;
        b = -0.5 * a + o;
    } else {
        a = (h - o) / 0.75 / 0.75;
        b = (1.0625 * o - 0.5 * h) / 0.75 / 0.75;
    }
    const double cc = (c == -1.0 ? 1.0 : h) - a - b;
    if (whiteInput)
        *whiteInput = c >= -1.0 ? 1.0 : (std::sqrt(b * b - 4.0 * a * (cc - 1.0)) - b) / (2.0 * a);
    return x <= 0.25 ? o * x : a * x * x + b * x + cc;
}

BasicToneTables::BasicToneTables(std::shared_ptr<const std::vector<int>> forward,
                                 std::shared_ptr<const std::vector<int>> inverse)
    : forwardCurve(std::move(forward)), inverseCurve(std::move(inverse))
{
    setWhiteFromEv(-2.0f);
    prepareTables();
}

BasicToneTables::BasicToneTables() : BasicToneTables(sharedForwardToneTable(), sharedInverseToneTable()) {}

void BasicToneTables::prepareTables()
{
    if (curveOutputA.size() < size_t(kTableSize))
        curveOutputA.resize(kTableSize);
    if (curveOutputB.size() < size_t(kTableSize))
        curveOutputB.resize(kTableSize);
    if (softClipTable.size() < size_t(kTableSize))
        softClipTable.resize(kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        softClipTable[size_t(i)] = float(i) / 65535.0f;
}

void BasicToneTables::resetCurveOutputs()
{
    std::fill(curveOutputA.begin(), curveOutputA.end(), 1.0f);
    std::fill(curveOutputB.begin(), curveOutputB.end(), 1.0f);
}

void BasicToneTables::setSoftClip(float e, float k, float off)
{
    if (k > 0.0f && k < 1.0f)
        knee = k;
    // The headroom is also the exponent of the curve: keep it finite.
    if (e > 1.0f && std::isfinite(e))
        headroom = e;
    if (off > 0.0f)
        softClipOff = off;
    if (!(e > 1.0f && std::isfinite(e) && off < 1.0f && headroom > knee))
        return;
    if (softClipTable.size() < size_t(kTableSize))
        softClipTable.resize(kTableSize);
    const float E = headroom, kk = knee;
    for (int i = 0; i < kTableSize; ++i) {
        const float x = (float(i) / 65535.0f) * E;
        if (x <= kk) {
            softClipTable[size_t(i)] = x;
        } else {
            const float t = (x - kk) / (E - kk);
            softClipTable[size_t(i)] = kk + (1.0f - kk) * (1.0f - std::pow(std::fabs(1.0f - t), E));
        }
    }
}

float BasicToneTables::softClip(float x) const
{
    if (headroom <= 1.0f || softClipOff >= 1.0f || softClipTable.size() < size_t(kTableSize))
        return x;
    if (!(x > 0.0f))
        return 0.0f;
    if (x >= headroom)
        return 1.0f;
    const float p = x / headroom * 65535.0f;
    const int i0 = tonekernels::toIntClamped(std::floor(p), 0, 65535);
    const int i1 = tonekernels::toIntClamped(std::ceil(p), 0, 65535);
    if (i0 == i1)
        return softClipTable[size_t(i0)];
    return (p - float(i0)) * softClipTable[size_t(i1)] + (float(i1) - p) * softClipTable[size_t(i0)];
}

void BasicToneTables::softClipFive(float values[5]) const
{
    for (int i = 0; i < 5; ++i)
        values[i] = softClip(values[i]);
}

void BasicToneTables::setVibrance(float v, float s)
{
    vibrance = v;
    saturationFactor = s;
    if (!(std::fabs(v) >= 1e-6f))
        return;
    if (cubeRootTable.size() < size_t(kTableSize))
        cubeRootTable.resize(kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        cubeRootTable[size_t(i)] = powf(float(i) / 65535.0f, 0.333333343f);
    ::vibranceMatrix(vibranceMatrix, v);
}

float BasicToneTables::setWhiteFromEv(float ev)
{
    if (!(ev < 0.0f)) {
        whitePoint = whiteScale = 1.0f;
        return 1.0f;
    }
    double u = 1.0;
    evShoulderCurve(1.0, double(ev), &u);
    whitePoint = float(u);
    whiteScale = 1.0f / platform::dng::defaultToneCurveInverse(1.0f / whitePoint);
    return whitePoint;
}
