#pragma once

// A colour range over one axis of LCh: zero outside, a linear rise, a plateau at one and
// a linear fall, or (inverted) one outside a notch. The derived widths (and the hue
// offsets) are kept up to date by setPoints so that a weight costs a few comparisons.
// Plain fixed-size values; no heap storage.
class TrapazoidPoints
{
public:
    virtual float displayOuterMinimum() const = 0;
    virtual float displayMinimum() const = 0;
    virtual float displayMaximum() const = 0;
    virtual float displayOuterMaximum() const = 0;
    virtual float outerMinimum() const = 0;
    virtual float minimum() const = 0;
    virtual float maximum() const = 0;
    virtual float outerMaximum() const = 0;

    // Stores a curve in internal units; false for an inverted curve whose ramps cannot
    // be put in order, which leaves the whole curve as it was.
    virtual bool setPoints(float p0, float p1, float p2, float p3);
    virtual bool setDisplayPoints(float a, float b, float c, float d);
    // On success the four values are replaced by the stored points in display units.
    virtual bool adjustDisplayPoints(double& a, double& b, double& c, double& d);
    virtual float weight(bool smooth, float x) const;
    virtual float smoothWeight(float x) const;

    void setToDefault();
    bool isRestricted() const;

    bool isInverted() const { return inverted_; }
    float riseWidth() const { return riseWidth_; }
    float plateauWidth() const { return plateauWidth_; }
    float fallWidth() const { return fallWidth_; }
    float point(int i) const { return points_[i]; }

protected:
    TrapazoidPoints() = default;
    TrapazoidPoints(const TrapazoidPoints&) = default;
    TrapazoidPoints& operator=(const TrapazoidPoints&) = default;
    ~TrapazoidPoints() = default;

    void clampPoints(float p0, float p1, float p2, float p3);
    float displayFactor() const;

    bool inverted_ = false;
    float riseWidth_ = 0.0f;
    float plateauWidth_ = 0.0f;
    float fallWidth_ = 0.0f;
    float points_[4] = {0.0f, 0.0f, 1.0f, 1.0f};

    friend class LCHpod;
};

class HuePoints final : public TrapazoidPoints
{
public:
    HuePoints();
    HuePoints(const HuePoints&) = default;
    HuePoints& operator=(const HuePoints&) = default;

    float displayOuterMinimum() const override { return 0.0f; }
    float displayMinimum() const override { return 0.0f; }
    float displayMaximum() const override { return 360.0f; }
    float displayOuterMaximum() const override { return 360.0f; }
    float outerMinimum() const override { return 0.0f; }
    float minimum() const override { return 0.0f; }
    float maximum() const override { return 6.2831855f; }
    float outerMaximum() const override { return 6.2831855f; }

    // Always succeeds: a range through 0 wraps instead of inverting.
    bool setPoints(float p0, float p1, float p2, float p3) override;

    // Wrap-aware membership of a hue angle in radians.
    float hueWeight(float h) const;

    float plateauStartOffset() const { return plateauStartOffset_; }
    float plateauEndOffset() const { return plateauEndOffset_; }
    float fallEndOffset() const { return fallEndOffset_; }

private:
    float plateauStartOffset_ = 0.0f;
    float plateauEndOffset_ = 0.0f;
    float fallEndOffset_ = 0.0f;

    friend class LCHpod;
};

class SatPoints final : public TrapazoidPoints
{
public:
    SatPoints();
    SatPoints(const SatPoints&) = default;
    SatPoints& operator=(const SatPoints&) = default;

    float displayOuterMinimum() const override { return -7.0f; }
    float displayMinimum() const override { return 0.0f; }
    float displayMaximum() const override { return 70.0f; }
    float displayOuterMaximum() const override { return 77.0f; }
    float outerMinimum() const override { return -0.07f; }
    float minimum() const override { return 0.0f; }
    float maximum() const override { return 0.7f; }
    float outerMaximum() const override { return 0.77f; }
};

class LumPoints final : public TrapazoidPoints
{
public:
    LumPoints();
    LumPoints(const LumPoints&) = default;
    LumPoints& operator=(const LumPoints&) = default;

    float displayOuterMinimum() const override { return -10.0f; }
    float displayMinimum() const override { return 0.0f; }
    float displayMaximum() const override { return 100.0f; }
    float displayOuterMaximum() const override { return 110.0f; }
    float outerMinimum() const override { return -0.1f; }
    float minimum() const override { return 0.0f; }
    float maximum() const override { return 1.0f; }
    float outerMaximum() const override { return 1.1f; }
};
