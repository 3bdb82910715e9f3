#pragma once

#include <memory>

namespace platform {
namespace dng {

// A function of one variable over 0..1 with its inverse, in double precision. Curves are
// built once per render and tabulated (Dng1dTable) before any per-pixel loop reads them.
//
// A NaN argument gives a defined value (the function's value at the low end, 0 for the
// built-in curves), never a NaN or an index computed from one.
class Dng1dFunction
{
public:
    virtual ~Dng1dFunction() = default;

    virtual double evaluate(double x) const = 0;
    // The x at which the function reaches y. The default is a secant search over [0, 1]
    // (at most 30 steps), for functions that have no closed-form inverse.
    virtual double evaluateInverse(double y) const;

    // Whether evaluate(x) == x everywhere; lets callers skip a table.
    virtual bool isIdentity() const { return false; }
};

// x, with inverse x. One shared instance.
class Dng1dIdentity : public Dng1dFunction
{
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    bool isIdentity() const override { return true; }

    static const Dng1dIdentity& instance();
};

// "first followed by second": second(clamp(first(x), 0, 1)); the inverse is
// first^-1(second^-1(y)), without a clamp. Both functions must outlive this one.
class Dng1dConcatenation : public Dng1dFunction
{
public:
    Dng1dConcatenation(const Dng1dFunction& first, const Dng1dFunction& second) : first_(first), second_(second) {}
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;
    bool isIdentity() const override { return first_.isIdentity() && second_.isIdentity(); }

private:
    const Dng1dFunction& first_;
    const Dng1dFunction& second_;
};

// The inverse of a function as a function: evaluate is f's inverse and the inverse f.
class Dng1dInverse : public Dng1dFunction
{
public:
    explicit Dng1dInverse(const Dng1dFunction& f) : f_(f) {}
    double evaluate(double x) const override { return f_.evaluateInverse(x); }
    double evaluateInverse(double y) const override { return f_.evaluate(y); }
    bool isIdentity() const override { return f_.isIdentity(); }

private:
    const Dng1dFunction& f_;
};

// The default raw tone curve, forward and inverse by its published sample tables (1025
// samples each, linear interpolation in single precision, extrapolating past the ends).
// One shared instance.
class DngDefaultToneCurve : public Dng1dFunction
{
public:
    double evaluate(double x) const override;
    double evaluateInverse(double y) const override;

    static const DngDefaultToneCurve& instance();
};

} // namespace dng
} // namespace platform
