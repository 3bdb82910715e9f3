#include "FrameworkLib/core/Stopwatch.h"

#include <time.h>

Stopwatch::Stopwatch() = default;

uint64_t Stopwatch::now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void Stopwatch::restart()
{
    if (running_)
        accumulated_ = 0;
    start_ = now();
    running_ = true;
}

void Stopwatch::stop()
{
    running_ = false;
    accumulated_ += now() - start_;
}

void Stopwatch::reset()
{
    accumulated_ = 0;
    if (running_)
        start_ = now();
}

uint32_t Stopwatch::elapsedMs() const
{
    uint64_t ticks = accumulated_;
    if (running_)
        ticks += now() - start_;
    return uint32_t(ticks * numerator_ / denominator_ / 1000000ull);
}
