#include "GenFilter/filters/SpeedComparison.h"

#include <algorithm>
#include <chrono>

namespace {

// The steady clock's tick on this platform; a zero time would make the rate and the
// ratio infinite.
constexpr double kShortestSeconds = 1e-9;

double rate(double pixels, double seconds)
{
    return pixels / std::max(seconds, kShortestSeconds) / 1e6;
}

QString number(double value)
{
    // QString::arg formats in the C locale, so the report reads the same everywhere.
    return QString::number(value, 'g', 4);
}

} // namespace

double steadyClockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double SpeedComparison::originalRate() const
{
    return rate(pixelCount, originalSeconds);
}

double SpeedComparison::fastRate() const
{
    return rate(pixelCount, fastSeconds);
}

double SpeedComparison::speedUpPercent() const
{
    return (std::max(originalSeconds, kShortestSeconds) / std::max(fastSeconds, kShortestSeconds) - 1.0) * 100.0;
}

QStringList SpeedComparison::reportLines() const
{
    return {
        QStringLiteral("Original: time[%1 s] rate[%2 megapixels/s]")
            .arg(number(originalSeconds), number(originalRate())),
        QStringLiteral("Fast: time[%1 s] rate[%2 megapixels/s]").arg(number(fastSeconds), number(fastRate())),
        QStringLiteral("Change: speed up[%1%] msg[%2]")
            .arg(number(speedUpPercent()), faster() ? QStringLiteral("good") : QStringLiteral("**** slow ****")),
    };
}

SpeedComparison compareSpeed(const std::function<void()>& original, const std::function<void()>& fast,
                             double pixelCount, const SecondsClock& clock)
{
    SpeedComparison result;
    result.pixelCount = pixelCount;
    double start = clock();
    original();
    result.originalSeconds = clock() - start;
    start = clock();
    fast();
    result.fastSeconds = clock() - start;
    return result;
}
