#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GenFilter/filters/DenoiseSpeedChecks.h"
#include "GenFilter/filters/SpeedComparison.h"

namespace {

// A clock that returns set readings in turn and notes when it was read.
struct ScriptedClock
{
    std::vector<double> readings;
    std::vector<std::string>* events = nullptr;
    size_t next = 0;

    double operator()()
    {
        if (events)
            events->push_back("clock");
        return next < readings.size() ? readings[next++] : readings.back();
    }
};

SecondsClock scripted(std::vector<double> readings, std::vector<std::string>* events = nullptr)
{
    auto clock = std::make_shared<ScriptedClock>();
    clock->readings = std::move(readings);
    clock->events = events;
    return [clock] { return (*clock)(); };
}

std::string joined(const QStringList& lines)
{
    return lines.join('\n').toStdString();
}

void printLines(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", qPrintable(line));
}

} // namespace

TEST(SpeedComparison, ReportLines)
{
    struct Case
    {
        double originalSeconds, fastSeconds, pixels;
        QStringList lines;
    };
    const Case cases[] = {
        {2.0,
         1.0,
         4e6,
         {"Original: time[2 s] rate[2 megapixels/s]", "Fast: time[1 s] rate[4 megapixels/s]",
          "Change: speed up[100%] msg[good]"}},
        {1.0,
         2.0,
         4e6,
         {"Original: time[1 s] rate[4 megapixels/s]", "Fast: time[2 s] rate[2 megapixels/s]",
          "Change: speed up[-50%] msg[**** slow ****]"}},
        // As fast is not faster.
        {0.5,
         0.5,
         1580.0 * 1000.0,
         {"Original: time[0.5 s] rate[3.16 megapixels/s]", "Fast: time[0.5 s] rate[3.16 megapixels/s]",
          "Change: speed up[0%] msg[**** slow ****]"}},
        {3.0,
         0.25,
         3900.0 * 2900.0,
         {"Original: time[3 s] rate[3.77 megapixels/s]", "Fast: time[0.25 s] rate[45.24 megapixels/s]",
          "Change: speed up[1100%] msg[good]"}},
        // A run shorter than the clock's tick counts as one tick instead of dividing by zero.
        {1.0,
         0.0,
         1e6,
         {"Original: time[1 s] rate[1 megapixels/s]", "Fast: time[0 s] rate[1e+09 megapixels/s]",
          "Change: speed up[1e+11%] msg[good]"}},
    };
    for (const Case& c : cases) {
        SpeedComparison comparison;
        comparison.originalSeconds = c.originalSeconds;
        comparison.fastSeconds = c.fastSeconds;
        comparison.pixelCount = c.pixels;
        EXPECT_EQ(joined(comparison.reportLines()), joined(c.lines)) << c.originalSeconds << " " << c.fastSeconds;
    }
}

TEST(SpeedComparison, TimesTheOriginalThenTheFastFormBetweenClockReadings)
{
    std::vector<std::string> events;
    const SpeedComparison comparison
        = compareSpeed([&] { events.push_back("original"); }, [&] { events.push_back("fast"); }, 2e6,
                       scripted({10.0, 13.0, 20.0, 21.5}, &events));
    EXPECT_EQ(events, (std::vector<std::string>{"clock", "original", "clock", "clock", "fast", "clock"}));
    EXPECT_DOUBLE_EQ(comparison.originalSeconds, 3.0);
    EXPECT_DOUBLE_EQ(comparison.fastSeconds, 1.5);
    EXPECT_EQ(comparison.pixelCount, 2e6);
    EXPECT_EQ(comparison.reportLines().last().toStdString(), "Change: speed up[100%] msg[good]");
}

// The checks compare results and report times; they never judge the times, which depend
// on the machine's load.
TEST(DenoiseSpeedChecks, FastFormsMatchTheReferenceAndReportTheirTimes)
{
    const QRegularExpression shape[] = {
        QRegularExpression(R"(^Original: time\[[0-9.e+-]+ s\] rate\[[0-9.e+-]+ megapixels/s\]$)"),
        QRegularExpression(R"(^Fast: time\[[0-9.e+-]+ s\] rate\[[0-9.e+-]+ megapixels/s\]$)"),
        QRegularExpression(R"(^Change: speed up\[-?[0-9.e+-]+%\] msg\[(good|\*\*\*\* slow \*\*\*\*)\]$)"),
    };
    const DenoiseSpeedCheck checks[] = {checkColorSmoothingSpeed(317, 201), checkDenoiseSpeed(390, 290)};
    for (const DenoiseSpeedCheck& check : checks) {
        EXPECT_TRUE(check.match) << check.worstDifference;
        EXPECT_GT(check.timing.originalSeconds, 0.0);
        EXPECT_GT(check.timing.fastSeconds, 0.0);
        const QStringList lines = check.timing.reportLines();
        ASSERT_EQ(lines.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(shape[i].match(lines[i]).hasMatch()) << qPrintable(lines[i]);
        printLines(lines);
    }
}

TEST(DenoiseSpeedChecks, TimeWithTheGivenClockOverTheImagesPixels)
{
    const DenoiseSpeedCheck colour = checkColorSmoothingSpeed(40, 25, scripted({0.0, 2.0, 2.0, 3.0}));
    EXPECT_TRUE(colour.match);
    EXPECT_EQ(colour.timing.pixelCount, 1000.0);
    EXPECT_EQ(joined(colour.timing.reportLines()),
              joined({"Original: time[2 s] rate[0.0005 megapixels/s]", "Fast: time[1 s] rate[0.001 megapixels/s]",
                      "Change: speed up[100%] msg[good]"}));
    const DenoiseSpeedCheck denoise = checkDenoiseSpeed(50, 40, scripted({0.0, 1.0, 5.0, 9.0}));
    EXPECT_TRUE(denoise.match);
    EXPECT_EQ(denoise.timing.pixelCount, 2000.0);
    EXPECT_EQ(denoise.timing.reportLines().last().toStdString(), "Change: speed up[-75%] msg[**** slow ****]");
}
