// The iterative Bayer demosaic, the directional candidate selection and the weighted
// colour-difference refinement.

#include <gtest/gtest.h>

#include "GenFilter/filters/BayerCandidateSelect.h"
#include "GenFilter/filters/BilinearDemosaic.h"
#include "GenFilter/filters/IterativeBayerDemosaic.h"
#include "MosaicFixtures.h"

using mosaic::at;

namespace {

const CfaPattern kPatterns[] = {{{0, 1}, {1, 2}}, {{1, 2}, {0, 3}}};

IntRect inset(const IntRect& r, int n)
{
    return IntRect(r.left + n, r.top + n, r.right - n, r.bottom - n);
}

// Fine grey detail under a slow colour cast: the channels move together, as colour
// difference methods expect, and bilinear blurs the detail.
void fillTextured(KSImageBuffer& image)
{
    const IntRect& b = image.bounds;
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            const double detail = 20000 + 8000 * std::sin(x * 0.7) * std::sin(y * 0.5);
            const double cast = 0.1 * std::sin(x * 0.03 + y * 0.02);
            uint16_t* p = at(image, x, y);
            p[0] = uint16_t(detail * (0.8 + cast));
            p[1] = uint16_t(detail);
            p[2] = uint16_t(detail * (0.6 - cast));
        }
}

// A fixture as a mosaic with a bilinear first estimate of every channel.
std::unique_ptr<KSImageBuffer> bilinearOfSmooth(const IntRect& bounds, const CfaPattern& pattern,
                                                std::unique_ptr<KSImageBuffer>* truth = nullptr, bool textured = false)
{
    auto original = mosaic::rgb16(bounds);
    if (textured)
        fillTextured(*original);
    else
        mosaic::fillSmooth(*original);
    auto tile = mosaic::copyOf(*original);
    mosaic::toMosaic(*tile, pattern);
    EXPECT_TRUE(BilinearDemosaicKernel(*tile, pattern));
    if (truth)
        *truth = std::move(original);
    return tile;
}

int nativeColour(const CfaPattern& pattern, int x, int y)
{
    const int c = pattern[size_t(((y % 2) + 2) % 2)][size_t(((x % 2) + 2) % 2)];
    return c == 3 ? 1 : c;
}

} // namespace

TEST(IterativeBayerDemosaic, MosaicsAboveFloorWithRawChromaKept)
{
    for (const CfaPattern& pattern : kPatterns)
        for (int iterations : {0, 1, 3})
            for (bool textured : {false, true}) {
                SCOPED_TRACE(iterations);
                SCOPED_TRACE(textured);
                const IntRect bounds(3, 2, 3 + 90, 2 + 70);
                std::unique_ptr<KSImageBuffer> truth;
                auto tile = bilinearOfSmooth(bounds, pattern, &truth, textured);
                auto mosaicOnly = mosaic::copyOf(*truth);
                mosaic::toMosaic(*mosaicOnly, pattern);
                const double bilinear = mosaic::psnr(*tile, *truth, inset(bounds, 6));
                auto backup = mosaic::rgb16(bounds.Expanded(2));
                ASSERT_TRUE(IterativeBayerDemosaicKernel(*tile, *backup, pattern, iterations));
                const double db = mosaic::psnr(*tile, *truth, inset(bounds, 6));
                // Measured 68.2 (smooth) and 42.5 dB (textured, bilinear 41.1).
                if (textured)
                    EXPECT_GT(db, bilinear + 1.0);
                else
                    EXPECT_GT(db, 66.0);
                for (int y = bounds.top; y < bounds.bottom; ++y)
                    for (int x = bounds.left; x < bounds.right; ++x) {
                        const int c = nativeColour(pattern, x, y);
                        if (c != 1) {
                            ASSERT_EQ(at(*tile, x, y)[c], at(*mosaicOnly, x, y)[c]) << x << "," << y;
                        }
                    }
            }
}

TEST(IterativeBayerDemosaic, FlatFieldStaysFlat)
{
    auto tile = mosaic::rgb16(IntRect(0, 0, 24, 24));
    mosaic::fillMosaic(*tile, kPatterns[0], [](int, int, int) { return 23456; });
    ASSERT_TRUE(BilinearDemosaicKernel(*tile, kPatterns[0]));
    auto backup = mosaic::rgb16(tile->bounds);
    ASSERT_TRUE(IterativeBayerDemosaicKernel(*tile, *backup, kPatterns[0], 2));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(at(*tile, x, y)[k], 23456);
}

TEST(IterativeBayerDemosaic, TiledEqualsWholeInsideTheReach)
{
    // Each pass reads at most two pixels away, so one iteration plus the closing passes
    // reach well under 24 pixels.
    for (const CfaPattern& pattern : kPatterns) {
        const IntRect bounds(0, 0, 96, 80);
        auto whole = bilinearOfSmooth(bounds, pattern);
        const IntRect part(17, 11, 77, 69);
        KSImageBuffer tiled(whole->organization, part, 2, false);
        tiled.CopyFrom(part, *whole);
        auto backup = mosaic::rgb16(bounds);
        ASSERT_TRUE(IterativeBayerDemosaicKernel(*whole, *backup, pattern, 1));
        ASSERT_TRUE(IterativeBayerDemosaicKernel(tiled, *backup, pattern, 1));
        EXPECT_TRUE(mosaic::equalOver(*whole, tiled, inset(part, 24)));
    }
}

TEST(IterativeBayerDemosaic, RefusalsLeaveTheTileUntouched)
{
    auto tile = bilinearOfSmooth(IntRect(0, 0, 20, 20), kPatterns[0]);
    const auto before = mosaic::copyOf(*tile);
    auto backup = mosaic::rgb16(tile->bounds);
    auto small = mosaic::rgb16(IntRect(0, 0, 19, 20));
    KSImageBuffer eightBit(tile->organization, tile->bounds, 1, false);
    EXPECT_FALSE(IterativeBayerDemosaicKernel(*tile, *backup, {{0, 0}, {1, 2}}, 1));
    EXPECT_FALSE(IterativeBayerDemosaicKernel(*tile, *backup, CfaPattern(3, std::vector<int32_t>(3, 1)), 1));
    EXPECT_FALSE(IterativeBayerDemosaicKernel(*tile, *small, kPatterns[0], 1));
    EXPECT_FALSE(IterativeBayerDemosaicKernel(*tile, eightBit, kPatterns[0], 1));
    EXPECT_TRUE(mosaic::equalOver(*tile, *before, tile->bounds));
}

TEST(IterativeBayerDemosaic, MaskPicksHorizontalOrVerticalGreen)
{
    // The red site (4, 4) averages its greens along the mask's direction.
    for (uint8_t fill : {uint8_t(0), uint8_t(1)}) {
        auto tile = mosaic::rgb16(IntRect(0, 0, 9, 9));
        mosaic::fillMosaic(*tile, kPatterns[0],
                           [](int x, int y, int c) { return c == 1 ? 1000 + 10 * x + 100 * y : 500; });
        std::vector<uint8_t> mask(81, fill);
        ASSERT_TRUE(MaskedGreenBlendKernel(*tile, kPatterns[0], mask, 0));
        EXPECT_EQ(at(*tile, 4, 4)[1], 1000 + 40 + 400);
        // On a plane both directions agree; a bright column 3 separates them.
        mosaic::fillMosaic(*tile, kPatterns[0],
                           [](int x, int, int c) { return c == 1 ? (x == 3 ? 3000 : 1000) : 500; });
        ASSERT_TRUE(MaskedGreenBlendKernel(*tile, kPatterns[0], mask, 0));
        EXPECT_EQ(at(*tile, 4, 4)[1], fill ? 1000 : 2000);
    }
}

TEST(DirectionalCandidateSelect, GradientsPickACandidateOrTheAverage)
{
    struct Case
    {
        const char* field;
        std::function<int(int, int)> green;
        int expected;
    } cases[] = {
        {"flat", [](int, int) { return 20000; }, 2000},
        {"columns", [](int x, int) { return x % 4 < 2 ? 10000 : 30000; }, 1000}, // vertical candidate
        {"rows", [](int, int y) { return y % 4 < 2 ? 10000 : 30000; }, 3000}, // horizontal candidate
        {"gentle ramp", [](int x, int) { return 10000 + 30 * x; }, 2000}, // gradients differ by <= 256
        {"steep ramp", [](int x, int) { return 10000 + 100 * x; }, 1000},
    };
    RawKernelContext context;
    InitRawKernelContext(context);
    context.integerVariants = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const IntRect bounds(1, 2, 41, 42);
        auto image = mosaic::rgb16(bounds);
        mosaic::fillMosaic(*image, kPatterns[1], [&](int x, int y, int) { return c.green(x, y); });
        auto vertical = mosaic::rgb16(bounds);
        auto horizontal = mosaic::rgb16(bounds);
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.right; ++x)
                for (int k = 0; k < 3; ++k) {
                    at(*vertical, x, y)[k] = 1000;
                    at(*horizontal, x, y)[k] = 3000;
                }
        ASSERT_TRUE(DirectionalCandidateSelectKernel(context, *image, kPatterns[1], 2, *vertical, *horizontal));
        for (int y = 8; y < 36; ++y)
            for (int x = 8; x < 35; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(at(*image, x, y)[k], c.expected) << x << "," << y;
    }
}

TEST(DirectionalCandidateSelect, RefusalsLeaveTheImageUntouched)
{
    RawKernelContext context;
    InitRawKernelContext(context);
    auto image = bilinearOfSmooth(IntRect(0, 0, 30, 30), kPatterns[0]);
    const auto before = mosaic::copyOf(*image);
    auto candidate = mosaic::rgb16(image->bounds);
    auto small = mosaic::rgb16(IntRect(0, 0, 30, 29));
    EXPECT_FALSE(DirectionalCandidateSelectKernel(context, *image, kPatterns[0], 3, *candidate, *candidate));
    context.integerVariants = true;
    EXPECT_FALSE(DirectionalCandidateSelectKernel(context, *image, kPatterns[0], 3, *small, *candidate));
    EXPECT_FALSE(DirectionalCandidateSelectKernel(context, *image, {{1, 2}, {2, 1}}, 3, *candidate, *candidate));
    EXPECT_FALSE(DirectionalCandidateSelectKernel(context, *image, {{0, 0}, {1, 2}}, 3, *candidate, *candidate));
    EXPECT_TRUE(mosaic::equalOver(*image, *before, image->bounds));
}

TEST(WeightedColorDifferenceRefine, ImprovesBilinearAndKeepsRawSamples)
{
    for (const CfaPattern& pattern : kPatterns)
        for (bool textured : {false, true}) {
            SCOPED_TRACE(textured);
            const IntRect bounds(3, 2, 3 + 90, 2 + 70);
            std::unique_ptr<KSImageBuffer> truth;
            auto tile = bilinearOfSmooth(bounds, pattern, &truth, textured);
            const double bilinear = mosaic::psnr(*tile, *truth, inset(bounds, 4));
            ASSERT_TRUE(WeightedColorDifferenceRefineKernel(*tile, pattern));
            const double db = mosaic::psnr(*tile, *truth, inset(bounds, 4));
            // Measured 69.2 (smooth) and 43.9 dB (textured, bilinear 41.0).
            if (textured)
                EXPECT_GT(db, bilinear + 2.5);
            else
                EXPECT_GT(db, 67.0);
            for (int y = bounds.top; y < bounds.bottom; ++y)
                for (int x = bounds.left; x < bounds.right; ++x) {
                    const int c = nativeColour(pattern, x, y);
                    ASSERT_EQ(at(*tile, x, y)[c], at(*truth, x, y)[c]);
                }
        }
}

TEST(WeightedColorDifferenceRefine, FlatStaysFlatTiledEqualsWholeAndRefusals)
{
    auto flat = mosaic::rgb16(IntRect(0, 0, 16, 16));
    mosaic::fillMosaic(*flat, kPatterns[0], [](int, int, int) { return 777; });
    ASSERT_TRUE(BilinearDemosaicKernel(*flat, kPatterns[0]));
    ASSERT_TRUE(WeightedColorDifferenceRefineKernel(*flat, kPatterns[0]));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(at(*flat, x, y)[k], 777);

    for (const CfaPattern& pattern : kPatterns) {
        auto whole = bilinearOfSmooth(IntRect(0, 0, 64, 48), pattern);
        const IntRect part(9, 7, 51, 40);
        KSImageBuffer tiled(whole->organization, part, 2, false);
        tiled.CopyFrom(part, *whole);
        ASSERT_TRUE(WeightedColorDifferenceRefineKernel(*whole, pattern));
        ASSERT_TRUE(WeightedColorDifferenceRefineKernel(tiled, pattern));
        EXPECT_TRUE(mosaic::equalOver(*whole, tiled, inset(part, 8)));
    }

    auto image = bilinearOfSmooth(IntRect(0, 0, 20, 20), kPatterns[0]);
    const auto before = mosaic::copyOf(*image);
    EXPECT_FALSE(WeightedColorDifferenceRefineKernel(*image, {{0, 0}, {1, 2}}));
    EXPECT_FALSE(WeightedColorDifferenceRefineKernel(*image, CfaPattern(6, std::vector<int32_t>(6, 1))));
    EXPECT_TRUE(mosaic::equalOver(*image, *before, image->bounds));
}
