#include <gtest/gtest.h>

#include <cmath>

#include "GenFilter/filters/BokehConvolution.h"
#include "kslib/KSTypeDefinitions.h"

namespace {

std::shared_ptr<SingleChannelImage<float>> plane(const IntRect& r, float v)
{
    auto p = std::make_shared<SingleChannelImage<float>>(r);
    p->Fill(v, r);
    return p;
}

void fillPattern(SingleChannelImage<float>& img)
{
    for (int y = img.bounds.top; y < img.bounds.bottom; ++y)
        for (int x = img.bounds.left; x < img.bounds.right; ++x)
            *img.SamplePtr(x, y) = 0.5f + 0.45f * std::sin(0.7f * float(x)) * std::cos(0.3f * float(y));
}

BokehKernel fiveBlades(float radius)
{
    BokehKernel k;
    makeBokehKernel(QStringLiteral("Internal&5 Blades"), 0, 0, 10, 0, false, radius, k);
    return k;
}

} // namespace

TEST(BokehLayers, OneLevelIsTheDirectConvolutionWithTheTurnedKernel)
{
    const IntRect tile(0, 0, 24, 20);
    const IntRect padded(-8, -8, 32, 28);
    auto in = plane(padded, 0);
    fillPattern(*in);
    auto out = plane(tile, 0);
    SingleChannelImage<float> map(tile);
    map.Fill(0.0f, tile);
    BokehKernel k = fiveBlades(5);
    k.levels = {BlurLevel{5, 0}};
    const float twist = 0.3f;
    DummyProgressUpdateSink sink;
    DummyAbortTester abort;
    convolveBokehLayers({in}, {out}, k, map, 12, 10, twist, sink, abort);

    SingleChannelImage<float> ker(IntRect(0, 0, 21, 21));
    ASSERT_TRUE(k.rasterize(ker, 0, 1.0f, float(3.141592654 / 2) + twist));
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x) {
            double s = 0;
            for (int dy = -10; dy <= 10; ++dy)
                for (int dx = -10; dx <= 10; ++dx)
                    s += double(*ker.SamplePtr((dx + 21) % 21, (dy + 21) % 21)) * in->Get(x - dx, y - dy);
            ASSERT_NEAR(*out->SamplePtr(x, y), std::min(1.0, std::max(0.0, s)), 1e-5) << x << "," << y;
        }
}

// Levels and sectors form a partition of unity: a flat channel stays flat for any depth and
// direction, and a channel above 1 never leaves 0..1.
TEST(BokehLayers, WeightsSumToOneAndOutputsStayInRange)
{
    const IntRect tile(0, 0, 32, 32);
    const IntRect padded(-20, -20, 52, 52);
    auto flat = plane(padded, 0.5f);
    auto bright = plane(padded, 5.0f);
    auto out0 = plane(tile, -1), out1 = plane(tile, -1);
    SingleChannelImage<float> map(tile);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            *map.SamplePtr(x, y) = float(x + 32 * y) / 1023.0f;
    BokehKernel k;
    makeBokehKernel(QStringLiteral("Internal&Circle"), 0, 0, 10, 50, false, 3, k); // zoom 3: 10 steps
    k.buildLevels(map, 1.0f);
    ASSERT_GE(k.levels.size(), 3u);
    DummyProgressUpdateSink sink;
    DummyAbortTester abort;
    convolveBokehLayers({flat, bright}, {out0, out1}, k, map, 16, 16, 0.2f, sink, abort);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            ASSERT_NEAR(*out0->SamplePtr(x, y), 0.5f, 2e-3) << x << "," << y;
            ASSERT_GE(*out1->SamplePtr(x, y), 0.0f);
            ASSERT_LE(*out1->SamplePtr(x, y), 1.0f);
        }
}

TEST(BokehLayers, WorkRectAndAbort)
{
    EXPECT_EQ(fourierWorkRect(IntRect(10, 10, 20, 13), {3, 2}), IntRect(7, 8, 23, 24));
    struct Cancelled : AbortTester
    {
        bool IsAborted() override { return true; }
    } cancelled;
    DummyProgressUpdateSink sink;
    auto in = plane(IntRect(0, 0, 8, 8), 0.5f);
    auto out = plane(IntRect(0, 0, 8, 8), 0.5f);
    SingleChannelImage<float> map(IntRect(0, 0, 8, 8));
    BokehKernel k = fiveBlades(2);
    EXPECT_THROW(convolveBokehLayers({in}, {out}, k, map, 0, 0, 0, sink, cancelled), RenderAbortException);
}

TEST(BokehWeighted, InFocusMapGivesZeroAndBlendReturnsSources)
{
    const IntRect tile(0, 0, 16, 16);
    const IntRect padded(-8, -8, 24, 24);
    auto ch = plane(padded, 0.7f);
    auto out = plane(tile, 0.3f);
    SingleChannelImage<float> map(tile);
    map.Fill(1.0f, tile);
    SingleChannelImage<float> w(padded);
    BokehKernel k = fiveBlades(4);
    k.buildLevels(map, 1.0f);
    DummyProgressUpdateSink sink;
    DummyAbortTester abort;
    convolveBokehWeighted({ch}, {out}, k, map, w, 0, 8, 8, sink, abort);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(*out->SamplePtr(x, y), 0.0f);
    auto source = plane(padded, 0.7f);
    blendBokehResult({source}, {out}, w);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_FLOAT_EQ(*out->SamplePtr(x, y), 0.7f);
}

TEST(BokehWeighted, FocusBandAndMirror)
{
    SingleChannelImage<float> map(IntRect(0, 0, 3, 1));
    *map.SamplePtr(0, 0) = 0.5f;
    *map.SamplePtr(1, 0) = 0.95f;
    *map.SamplePtr(2, 0) = 1.0f;
    SingleChannelImage<float> w(IntRect(-2, 0, 9, 2));
    w.Fill(9.0f, w.bounds);
    focusBandWeight(map, w, 0, 0.9f, 1.0f - 0.9f);
    EXPECT_FLOAT_EQ(*w.SamplePtr(0, 0), 1.0f);
    EXPECT_NEAR(*w.SamplePtr(1, 0), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(*w.SamplePtr(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(*w.SamplePtr(5, 0), 0.0f);
    mirrorOutsideRect(w, map.bounds);
    const float row0[] = {w.Get(1, 0), w.Get(0, 0), w.Get(0, 0), w.Get(1, 0), w.Get(2, 0), w.Get(2, 0),
                          w.Get(1, 0), w.Get(0, 0), 0.0f,        0.0f,        0.0f};
    for (int x = -2; x < 9; ++x) {
        EXPECT_FLOAT_EQ(*w.SamplePtr(x, 0), row0[x + 2]) << x;
        EXPECT_FLOAT_EQ(*w.SamplePtr(x, 1), *w.SamplePtr(x, 0)) << x; // the row below mirrors row 0
    }
}

TEST(BokehUniform, LevelsBlendLinearlyByTheMap)
{
    const IntRect tile(8, 8, 24, 24);
    const IntRect padded(0, 0, 32, 32);
    SingleChannelImage<float> map(tile);
    map.Fill(0.4f, tile);
    BokehKernel k = fiveBlades(5);
    DummyProgressUpdateSink sink;
    DummyAbortTester abort;
    auto run = [&](std::vector<BlurLevel> levels) {
        auto in = plane(padded, 0);
        fillPattern(*in);
        auto out = plane(tile, -7);
        k.levels = levels;
        convolveBokehUniform({in}, {out}, k, map, sink, abort);
        return out;
    };
    auto first = run({BlurLevel{4, 0.2f}});
    auto second = run({BlurLevel{2, 0.6f}});
    auto both = run({BlurLevel{4, 0.2f}, BlurLevel{2, 0.6f}});
    auto sharp = run({BlurLevel{0, 1.0f}});
    auto none = run({});
    auto source = plane(padded, 0);
    fillPattern(*source);
    for (int y = tile.top; y < tile.bottom; ++y)
        for (int x = tile.left; x < tile.right; ++x) {
            ASSERT_NEAR(*both->SamplePtr(x, y), 0.5f * (*first->SamplePtr(x, y) + *second->SamplePtr(x, y)), 1e-5);
            ASSERT_NEAR(*sharp->SamplePtr(x, y), *source->SamplePtr(x, y), 1e-5);
            ASSERT_EQ(*none->SamplePtr(x, y), -7.0f);
        }
}

// The uniform engine writes nothing without levels; the convolved weight must then read 0, not
// whatever its fresh allocation held.
TEST(BokehWeighted, UniformEngineWithoutLevelsGivesZero)
{
    const IntRect tile(0, 0, 16, 16);
    const IntRect padded(-8, -8, 24, 24);
    auto ch = plane(padded, 0.7f);
    auto out = plane(tile, 0.3f);
    SingleChannelImage<float> map(tile);
    map.Fill(0.0f, tile);
    SingleChannelImage<float> w(padded);
    BokehKernel k = fiveBlades(4);
    k.zoomScale = 0.005f;
    k.levels.clear();
    DummyProgressUpdateSink sink;
    DummyAbortTester abort;
    {
        // Leaves non-zero bytes where the next image of this size is likely to be placed.
        SingleChannelImage<float> used(padded);
        used.Fill(3.0f, padded);
    }
    convolveBokehWeighted({ch}, {out}, k, map, w, 0, 8, 8, sink, abort);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(*out->SamplePtr(x, y), 0.0f);
    EXPECT_FLOAT_EQ(*w.SamplePtr(3, 3), 1.0f); // the weight is rebuilt after the in-place transforms
}
