#include <gtest/gtest.h>

#include <cmath>

#include "FrameworkLib/rawdevelop/RawRenderPipeline.h"
#include "FrameworkLib/render/RenderContext.h"
#include "FrameworkLib/util/Orientation.h"
#include "GenFilter/filters/RawKernelContext.h"
#include "RawDevelopFixtures.h"

using namespace develop;

namespace {

TEST(RawKernelContext, LabTableSpotValues)
{
    RawKernelContext context;
    context.labTable.assign(10, 5.f);
    context.directionThreshold = 7;
    InitRawKernelContext(context);
    ASSERT_EQ(context.labTable.size(), 65536u);
    EXPECT_EQ(context.directionThreshold, 7);
    EXPECT_FLOAT_EQ(context.labTable[0], 0.13793103f);
    EXPECT_FLOAT_EQ(context.labTable[65535], 1.0f);
    // The two formulas meet between t = 0.008856 and the next 1/65535 step.
    int first = 0;
    while (double(float(first) / 65535.f) <= 0.008856)
        ++first;
    const float t = float(first) / 65535.f;
    const float below = float(first - 1) / 65535.f;
    EXPECT_FLOAT_EQ(context.labTable[size_t(first)], std::pow(t, 0.33333334f));
    EXPECT_FLOAT_EQ(context.labTable[size_t(first - 1)], 7.787f * below + 0.13793103f);
    EXPECT_FLOAT_EQ(context.labTable[32768], std::pow(32768.f / 65535.f, 0.33333334f));
}

RawDevelopSettings plainSettings()
{
    RawDevelopSettings s;
    s.enabled = true;
    s.conversionMode = 2; // converts nothing
    return s;
}

TEST(RawRenderPipeline, DisabledOrPlainRuns)
{
    const IntRect bounds(0, 0, 40, 30);
    auto source = mosaicImage(bounds, rggb4(), [](int x, int y, int) { return 1000 + 10 * x + y; });
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            at(*source, x, y)[0] = at(*source, x, y)[1] = at(*source, x, y)[2] = uint16_t(500 + x * 30 + y);

    // Not enabled: nothing is written and the run fails.
    RawDevelopSettings off = plainSettings();
    off.enabled = false;
    auto untouched = rgb16(bounds);
    EXPECT_FALSE(RunRawRenderPipeline(source, untouched, bounds, bounds, 0, off, nullptr));
    EXPECT_EQ(at(*untouched, 20, 15)[0], 0);

    // No pattern and no demosaic level: a three-channel source passes through.
    auto copy = rgb16(bounds);
    ASSERT_TRUE(RunRawRenderPipeline(source, copy, bounds, bounds, 0, plainSettings(), nullptr));
    EXPECT_TRUE(sameOver(*copy, *source, bounds));
}

TEST(RawRenderPipeline, BayerAlwaysRunsTheLumaChromaLevel)
{
    const IntRect bounds(0, 0, 64, 48);
    auto source = mosaicImage(bounds, rggb4(), [](int x, int y, int c) { return 8000 + 200 * x + 150 * y + 900 * c; });
    RawDevelopSettings s = plainSettings();
    s.cfaPattern = rggb4();
    s.demosaicLevel = 1;
    auto levelOne = rgb16(bounds);
    ASSERT_TRUE(RunRawRenderPipeline(source, levelOne, bounds, bounds, 0, s, nullptr));
    s.demosaicLevel = 12;
    auto levelTwelve = rgb16(bounds);
    ASSERT_TRUE(RunRawRenderPipeline(source, levelTwelve, bounds, bounds, 0, s, nullptr));
    EXPECT_TRUE(sameOver(*levelOne, *levelTwelve, bounds));
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(at(*levelOne, 31, 21)[c], 0) << c; // every channel filled
}

TEST(RawRenderPipeline, ARefusedDemosaicFailsTheRun)
{
    // A 4-row pattern with three greens is refused by the Bayer dispatcher: the tiles must not
    // come back un-demosaiced as if developed.
    const IntRect bounds(0, 0, 48, 36);
    auto source = mosaicImage(bounds, rggb4(), [](int, int, int) { return 12000; });
    RawDevelopSettings s = plainSettings();
    s.cfaPattern = {{1, 1, 1, 1}, {1, 2, 1, 2}, {1, 1, 1, 1}, {1, 2, 1, 2}};
    s.demosaicLevel = 1;
    auto destination = rgb16(bounds);
    EXPECT_FALSE(RunRawRenderPipeline(source, destination, bounds, bounds, 0, s, nullptr));
    s.cfaPattern = rggb4();
    EXPECT_TRUE(RunRawRenderPipeline(source, destination, bounds, bounds, 0, s, nullptr));
}

TEST(RawRenderPipeline, XTransDemosaicsThroughEachMethod)
{
    // The workspace method (3) develops like the others: a flat grey mosaic comes out grey.
    const IntRect bounds(0, 0, 48, 36);
    auto source = mosaicImage(bounds, xtrans(), [](int, int, int) { return 12000; });
    RawDevelopSettings s = plainSettings();
    s.cfaPattern = xtrans();
    for (int method : {1, 3, 4}) {
        SCOPED_TRACE(method);
        s.demosaicLevel = method;
        auto destination = rgb16(bounds);
        ASSERT_TRUE(RunRawRenderPipeline(source, destination, bounds, bounds, 0, s, nullptr));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(*destination, 24, 18)[c], at(*destination, 24, 18)[1], 8) << c;
        EXPECT_GT(at(*destination, 24, 18)[0], 0);
    }
}

TEST(RawRenderPipeline, OutOfMemoryClearsEnabledAndFails)
{
    const IntRect bounds(0, 0, 40, 30);
    auto source = mosaicImage(bounds, rggb4(), [](int, int, int) { return 1000; });
    auto destination = rgb16(bounds);
    const size_t old = KSImageBuffer::AllocationLimit();
    KSImageBuffer::SetAllocationLimit(64); // no work tile fits
    const bool ok = RunRawRenderPipeline(source, destination, bounds, bounds, 0, plainSettings(), nullptr);
    KSImageBuffer::SetAllocationLimit(old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(at(*destination, 5, 5)[0], 0);
}

TEST(RawRenderPipeline, InputRectFollowsTheOrientation)
{
    RawRenderPipeline pipeline{RawDevelopSettings()};
    const IntRect first(0, 0, 300, 200);
    const IntRect second(10, 20, 110, 70);
    MediaParams none;
    EXPECT_EQ(pipeline.InputRectForOutputRect(second, first, none, 2.0), first);
    MediaParams upright;
    upright.setValue(kOrientationParamKey, 1);
    EXPECT_EQ(pipeline.InputRectForOutputRect(second, first, upright, 2.0), first);
    MediaParams turned;
    turned.setValue(kOrientationParamKey, 6);
    EXPECT_EQ(pipeline.InputRectForOutputRect(second, first, turned, 2.0),
              unorientRect(6, first, second.ScaledWithRounding(2.0)));
    MediaParams text;
    text.setValue(kOrientationParamKey, QStringLiteral("sideways"));
    EXPECT_EQ(pipeline.InputRectForOutputRect(second, first, text, 2.0), first);
}

} // namespace
