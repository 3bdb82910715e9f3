#pragma once

#include <cstdint>

// Wall-clock interval timer in milliseconds. Accumulates one or more running
// intervals; a plain value owned by one thread.
class Stopwatch
{
public:
    Stopwatch();

    // Running: discards all accumulated time and starts a new interval.
    // Stopped: starts a new interval and keeps the accumulated time (resumes).
    void restart();
    // Ends the current interval; only call while running.
    void stop();
    // Drops the accumulated time; a running interval restarts now.
    void reset();
    uint32_t elapsedMs() const;
    bool isRunning() const { return running_; }

private:
    static uint64_t now();

    bool running_ = false;
    // Ratio of nanoseconds to ticks; the monotonic clock ticks in nanoseconds.
    uint32_t numerator_ = 1;
    uint32_t denominator_ = 1;
    uint64_t start_ = 0;
    uint64_t accumulated_ = 0;
};
