// AHD: strip-wise kernel on image buffers and the two workspace kernels.

#include <gtest/gtest.h>

#include "GenFilter/filters/AhdDemosaic.h"
#include "GenFilter/filters/AhdStrip.h"
#include "MosaicFixtures.h"

using mosaic::at;

namespace {

const RawKernelContext& context()
{
    static const RawKernelContext c = [] {
        RawKernelContext k;
        InitRawKernelContext(k);
        return k;
    }();
    return c;
}

std::unique_ptr<KSImageBuffer> smoothMosaic(const IntRect& bounds)
{
    auto image = mosaic::rgb16(bounds);
    mosaic::fillSmooth(*image);
    mosaic::toMosaic(*image, mosaic::rggb());
    return image;
}

} // namespace

TEST(AhdDemosaic, TileBufferSizes)
{
    EXPECT_EQ(AhdTileBufferBytes(1), 6815744u);
    EXPECT_EQ(AhdTileBufferBytes(2), 1703936u);
}

TEST(AhdDemosaic, SmallWorkspacesSplitTheMethods)
{
    struct Case
    {
        int size;
        bool classicChanges;
        bool fallbackChanges;
    } cases[] = {
        {9, false, false}, // classic runs its one tile, but its combine window is empty
        {11, true, false}, // fallback still below the size its windows need
        {13, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto before = smoothMosaic(IntRect(0, 0, c.size, c.size));
        for (int method : {1, 2}) {
            auto image = mosaic::copyOf(*before);
            EXPECT_TRUE(AhdDemosaicKernel(context(), *image, mosaic::rggb(), 1, method, 0.8f));
            const bool changed = !mosaic::equalOver(*image, *before, image->bounds);
            EXPECT_EQ(changed, method == 1 ? c.classicChanges : c.fallbackChanges) << "method " << method;
        }
    }
}

TEST(AhdDemosaic, FlatGreyStaysFlatInEveryMethod)
{
    for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        auto image = mosaic::rgb16(IntRect(5, 3, 45, 43));
        mosaic::fillMosaic(*image, mosaic::rggb(), [](int, int, int) { return 20000; });
        ASSERT_TRUE(AhdDemosaicKernel(context(), *image, mosaic::rggb(), 1, method, 0.8f));
        for (int y = 11; y < 35; ++y)
            for (int x = 13; x < 37; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(at(*image, x, y)[k], 20000);
    }
}

TEST(AhdDemosaic, RefusalsAndArgumentsTheWorkspaceMethodsIgnore)
{
    const auto before = smoothMosaic(IntRect(0, 0, 40, 40));
    auto image = mosaic::copyOf(*before);
    EXPECT_FALSE(AhdDemosaicKernel(context(), *image, mosaic::rggb(), 1, 3, 0.8f));
    EXPECT_FALSE(AhdDemosaicKernel(context(), *image, {{1, 1}, {1, 2}}, 1, 1, 0.8f));
    EXPECT_FALSE(AhdDemosaicKernel(context(), *image, CfaPattern(6, std::vector<int32_t>(6, 1)), 1, 1, 0.8f));
    EXPECT_TRUE(mosaic::equalOver(*image, *before, image->bounds));

    auto a = mosaic::copyOf(*before), b = mosaic::copyOf(*before);
    AhdDemosaicKernel(context(), *a, mosaic::rggb(), 1, 2, 0.8f);
    AhdDemosaicKernel(context(), *b, mosaic::rggb(), 0, 2, 0.1f);
    EXPECT_TRUE(mosaic::equalOver(*a, *b, a->bounds));
}

TEST(AhdStrip, RefusesUnfoldedGreensAndCopesWithShortTiles)
{
    auto source = smoothMosaic(IntRect(0, 0, 20, 20));
    auto output = mosaic::rgb16(source->bounds);
    EXPECT_FALSE(AhdStripKernel(context(), *source, *output, {{3, 2}, {0, 1}}, 1, 0.8f));
    EXPECT_EQ(at(*output, 5, 5)[0], 0);
    // Fewer rows than the carry holds: nothing is read outside the tile, and with no merge
    // window the output is the vertical candidate.
    for (int rows : {1, 5, 12, 13}) {
        auto shortSource = smoothMosaic(IntRect(0, 0, 30, rows));
        auto shortOutput = mosaic::rgb16(shortSource->bounds);
        EXPECT_TRUE(AhdStripKernel(context(), *shortSource, *shortOutput, mosaic::rggb(), 1, 0.8f));
    }
}

TEST(AhdStrip, BrightPixelsAverageBothCandidates)
{
    // A horizontal stripe pattern makes the candidates differ; a bright level of 0 makes
    // every pixel bright, so the merge averages them wherever it runs.
    auto source = mosaic::rgb16(IntRect(0, 0, 24, 24));
    mosaic::fillMosaic(*source, mosaic::rggb(), [](int, int y, int) { return (y / 2) % 2 ? 30000 : 10000; });
    auto horizontal = mosaic::rgb16(source->bounds), vertical = mosaic::rgb16(source->bounds);
    AhdDirectionalGreenKernel(*source, *horizontal, *vertical, mosaic::rggb());
    AhdDirectionalChromaKernel(*source, *horizontal, *vertical, mosaic::rggb());
    auto output = mosaic::rgb16(source->bounds);
    ASSERT_TRUE(AhdStripKernel(context(), *source, *output, mosaic::rggb(), 1, 0.0f));
    for (int y = 6; y <= 24 - 7; ++y)
        for (int x = 0; x < 24; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(at(*output, x, y)[k], (at(*horizontal, x, y)[k] + at(*vertical, x, y)[k]) >> 1);
    // Outside the merge window the vertical candidate stays.
    EXPECT_EQ(at(*output, 7, 2)[1], at(*vertical, 7, 2)[1]);
}
