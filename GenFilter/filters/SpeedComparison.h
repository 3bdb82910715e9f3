#pragma once

#include <functional>

#include <QStringList>

// Seconds on a monotonic clock. Comparisons take the clock as an argument so that their
// report can be checked with a clock that returns set readings.
using SecondsClock = std::function<double()>;
double steadyClockSeconds();

// One timed run of a reference form ("original") and of its faster replacement over the
// same number of pixels.
struct SpeedComparison
{
    double originalSeconds = 0.0;
    double fastSeconds = 0.0;
    double pixelCount = 0.0;

    bool faster() const { return fastSeconds < originalSeconds; }
    // Megapixels per second; a time below the clock's tick counts as one tick.
    double originalRate() const;
    double fastRate() const;
    // How much faster the fast form is, in percent of its own time (negative when slower).
    double speedUpPercent() const;
    // "Original: ...", "Fast: ..." and "Change: ..." in that order.
    QStringList reportLines() const;
};

// Runs `original` once, then `fast` once, each between two readings of `clock`.
SpeedComparison compareSpeed(const std::function<void()>& original, const std::function<void()>& fast,
                             double pixelCount, const SecondsClock& clock = steadyClockSeconds);
