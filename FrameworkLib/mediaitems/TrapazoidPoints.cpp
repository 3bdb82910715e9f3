#include "FrameworkLib/mediaitems/TrapazoidPoints.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr float kEpsilon = 1e-4f;
constexpr float kTwoPi = 6.2831855f;

bool allFinite(float a, float b, float c, float d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

float wrapAngle(float t)
{
    if (t < 0.0f)
        t += kTwoPi;
    if (t > kTwoPi)
        t -= kTwoPi;
    return t;
}

float smoothStep(float u, float w)
{
    return w <= kEpsilon ? 0.0f : std::tanh(4.0f * u / w - 2.0f);
}

} // namespace

void TrapazoidPoints::clampPoints(float p0, float p1, float p2, float p3)
{
    float* p = points_;
    p[0] = p0;
    p[1] = p1;
    p[2] = p2;
    p[3] = p3;
    if (p[0] < outerMinimum())
        p[0] = outerMinimum();
    if (p[0] > maximum())
        p[0] = maximum();
    for (int i = 1; i <= 2; ++i) {
        if (p[i] < minimum())
            p[i] = minimum();
        if (p[i] > maximum())
            p[i] = maximum();
    }
    if (p[3] > outerMaximum())
        p[3] = outerMaximum();
    if (p[3] < minimum())
        p[3] = minimum();
}

bool TrapazoidPoints::setPoints(float p0, float p1, float p2, float p3)
{
    if (!allFinite(p0, p1, p2, p3))
        return false;
    // A refused curve must not mix its new points with the old widths.
    const bool oldInverted = inverted_;
    const float oldWidths[3] = {riseWidth_, plateauWidth_, fallWidth_};
    float oldPoints[4];
    for (int i = 0; i < 4; ++i)
        oldPoints[i] = points_[i];

    clampPoints(p0, p1, p2, p3);
    float* p = points_;
    inverted_ = false;
    bool invertedForm = false;
    if (p[1] > p[2]) {
        if (p[1] < p[2] + kEpsilon)
            std::swap(p[1], p[2]);
        else
            invertedForm = true;
    }
    if (!invertedForm) {
        if (p[0] > p[1]) {
            p[0] = 2.0f * p[1] - p[0];
            if (p[0] < outerMinimum())
                p[0] = outerMinimum();
        }
        if (p[2] > p[3]) {
            p[3] = 2.0f * p[2] - p[3];
            if (p[3] > outerMaximum())
                p[3] = outerMaximum();
        }
        plateauWidth_ = p[2] - p[1];
    } else {
        inverted_ = true;
        plateauWidth_ = (maximum() - minimum()) - (p[1] - p[2]);
        if (p[3] > p[1])
            p[3] = p[1];
        if (p[2] > p[0])
            p[0] = p[2];
        if (p[3] > p[0])
            p[0] = p[3] = (p[1] + p[2]) / 2.0f;
    }
    if (p[2] > p[3] || p[0] > p[1]) {
        inverted_ = oldInverted;
        riseWidth_ = oldWidths[0];
        plateauWidth_ = oldWidths[1];
        fallWidth_ = oldWidths[2];
        for (int i = 0; i < 4; ++i)
            points_[i] = oldPoints[i];
        return false;
    }
    riseWidth_ = p[1] - p[0] > kEpsilon ? p[1] - p[0] : 0.0f;
    fallWidth_ = p[3] - p[2] > kEpsilon ? p[3] - p[2] : 0.0f;
    if (plateauWidth_ <= kEpsilon)
        plateauWidth_ = 0.0f;
    return true;
}

float TrapazoidPoints::displayFactor() const
{
    return (maximum() - minimum()) / (displayMaximum() - displayMinimum());
}

bool TrapazoidPoints::setDisplayPoints(float a, float b, float c, float d)
{
    const float k = displayFactor();
    return setPoints(a * k, b * k, c * k, d * k);
}

bool TrapazoidPoints::adjustDisplayPoints(double& a, double& b, double& c, double& d)
{
    if (!setDisplayPoints(float(a), float(b), float(c), float(d)))
        return false;
    const float k = displayFactor();
    a = double(points_[0] / k);
    b = double(points_[1] / k);
    c = double(points_[2] / k);
    d = double(points_[3] / k);
    return true;
}

float TrapazoidPoints::weight(bool smooth, float x) const
{
    if (smooth)
        return smoothWeight(x);
    const float* p = points_;
    if (inverted_) {
        if (x <= p[2])
            return 1.0f;
        if (x < p[3])
            return fallWidth_ == 0.0f ? 1.0f : (p[3] - x) / fallWidth_;
        if (x <= p[0])
            return 0.0f;
        if (x >= p[1])
            return 1.0f;
        return riseWidth_ == 0.0f ? 1.0f : (x - p[0]) / riseWidth_;
    }
    if (x < minimum())
        return 0.0f;
    if (p[2] == maximum() && x > maximum())
        return 1.0f;
    if (x <= p[0])
        return 0.0f;
    if (x < p[1])
        return riseWidth_ == 0.0f ? 0.0f : (x - p[0]) / riseWidth_;
    if (x <= p[2])
        return 1.0f;
    if (x < p[3])
        return fallWidth_ == 0.0f ? 0.0f : (p[3] - x) / fallWidth_;
    return 0.0f;
}

float TrapazoidPoints::smoothWeight(float x) const
{
    const float* p = points_;
    if (!inverted_) {
        const float m = (p[1] + p[2]) / 2.0f;
        if (x <= m)
            return smoothStep(x - p[0], (p[1] + m) / 2.0f - p[0]);
        return smoothStep(p[3] - x, p[3] - (p[2] + m) / 2.0f);
    }
    if (x <= p[3])
        return smoothStep(p[3] - x, (p[2] + minimum()) / 2.0f - minimum());
    if (x < p[0])
        return 0.0f;
    return smoothStep(x - p[0], (maximum() + p[1]) / 2.0f - p[0]);
}

void TrapazoidPoints::setToDefault()
{
    setPoints(outerMinimum(), minimum(), maximum(), outerMaximum());
}

bool TrapazoidPoints::isRestricted() const
{
    return points_[1] != minimum() || points_[2] != maximum();
}

HuePoints::HuePoints()
{
    setToDefault();
}

bool HuePoints::setPoints(float a0, float a1, float a2, float a3)
{
    if (!allFinite(a0, a1, a2, a3))
        return false;
    clampPoints(a0, a1, a2, a3);
    float* p = points_;
    if (std::fabs(a0 - a1) < kEpsilon)
        p[0] = p[1];
    if (std::fabs(a2 - a3) < kEpsilon)
        p[3] = p[2];

    const float c = p[1];
    float d0 = p[0] - c;
    float d2 = p[2] - c;
    if (d2 < 0.0f)
        d2 += kTwoPi;
    float d3 = p[3] - c;
    if (d3 < 0.0f)
        d3 += kTwoPi;
    const float r = d0 <= 0.0f ? d0 + kTwoPi : d0;

    if (d0 <= 0.0f && d3 >= d2) {
        if (d3 > r)
            d0 = d3 = (r + d3) / 2.0f;
    } else if (d0 <= 0.0f) {
        if (kTwoPi - r > std::fabs(d3 - d2))
            d3 = 2.0f * d2 - d3;
        else
            d3 = r;
    } else if (d3 < d2) {
        const float m = (d2 + kTwoPi) / 2.0f;
        const float h = std::fabs(d2 - m);
        const float a = std::fabs(r) < h ? kTwoPi - r : m;
        const float b = std::fabs(d2 - d3) < h ? 2.0f * d2 - d3 : m;
        d3 = a < b ? m : b;
    }

    auto intoRange = [](float t) {
        if (t > kTwoPi)
            t -= kTwoPi;
        if (t < 0.0f)
            t += kTwoPi;
        return t;
    };
    p[0] = intoRange(d0 + c);
    p[3] = intoRange(d3 + c);

    plateauStartOffset_ = wrapAngle(p[1] - p[0]);
    plateauEndOffset_ = wrapAngle(p[2] - p[0]);
    fallEndOffset_ = wrapAngle(p[3] - p[0]);
    riseWidth_ = plateauStartOffset_;
    plateauWidth_ = plateauEndOffset_ - plateauStartOffset_;
    fallWidth_ = fallEndOffset_ - plateauEndOffset_;
    for (float* w : {&riseWidth_, &plateauWidth_, &fallWidth_})
        if (*w < kEpsilon)
            *w = 0.0f;
    return true;
}

float HuePoints::hueWeight(float h) const
{
    float t = h - points_[0];
    if (t < 0.0f)
        t += kTwoPi;
    if (t > kTwoPi)
        t -= kTwoPi;
    float w;
    if (t < plateauStartOffset_)
        w = riseWidth_ == 0.0f ? 0.0f : t / riseWidth_;
    else if (t <= plateauEndOffset_)
        w = 1.0f;
    else if (t <= fallEndOffset_)
        w = fallWidth_ == 0.0f ? 0.0f : 1.0f - (t - plateauEndOffset_) / fallWidth_;
    else
        w = 0.0f;
    return w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
}

SatPoints::SatPoints()
{
    setToDefault();
}

LumPoints::LumPoints()
{
    setToDefault();
}
