// Small kernel routines and raw kernel utilities.

#include <gtest/gtest.h>

#include "GenFilter/filters/RawKernelUtilities.h"
#include "GenFilter/filters/SmallKernelRoutines.h"
#include "MosaicFixtures.h"

TEST(SmallKernelRoutines, BayerLayoutCodesAndShifts)
{
    const CfaPattern rggb = mosaic::rggb();
    EXPECT_EQ(BayerLayoutCode(rggb, {0, 0}), 112);
    EXPECT_EQ(BayerLayoutCode(rggb, {1, 0}), 1021);
    EXPECT_EQ(BayerLayoutCode(rggb, {0, 1}), 1201);
    EXPECT_EQ(BayerLayoutCode(rggb, {1, 1}), 2110);
    EXPECT_EQ(BayerLayoutCode({{0, 0}, {2, 2}}, {0, 0}), -1);

    struct Case
    {
        int a, b, dx, dy;
    } cases[] = {
        {2110, 112, 1, 1},  {1021, 112, 1, 0},  {1201, 112, 0, 1},  {-1, 112, 0, 0},
        {1201, 2110, 1, 0}, {1021, 2110, 0, 1}, {1201, 1021, 1, 1}, {112, 112, 0, 0},
    };
    for (const Case& c : cases) {
        const Vector2<int> s = BayerLayoutShift(c.a, c.b);
        EXPECT_EQ(s.x, c.dx) << c.a << " to " << c.b;
        EXPECT_EQ(s.y, c.dy) << c.a << " to " << c.b;
    }
    // Every shift it gives moves layout A onto layout B.
    for (int ax = 0; ax < 2; ++ax)
        for (int ay = 0; ay < 2; ++ay)
            for (int bx = 0; bx < 2; ++bx)
                for (int by = 0; by < 2; ++by) {
                    const int a = BayerLayoutCode(rggb, {ax, ay}), b = BayerLayoutCode(rggb, {bx, by});
                    const Vector2<int> s = BayerLayoutShift(a, b);
                    EXPECT_EQ(BayerLayoutCode(rggb, {ax + s.x, ay + s.y}), b);
                }
}

TEST(SmallKernelRoutines, SplitKernelSize)
{
    struct Case
    {
        int size, half, odd, halfUp, evenUp;
    } cases[] = {{4, 2, 5, 2, 4}, {5, 2, 5, 3, 6}, {0, 0, 1, 0, 0}, {-4, -2, -3, -1, -2}};
    for (const Case& c : cases) {
        int half, odd, halfUp, evenUp;
        EXPECT_EQ(SplitKernelSize(c.size, half, odd, halfUp, evenUp), c.evenUp);
        EXPECT_EQ(half, c.half);
        EXPECT_EQ(odd, c.odd);
        EXPECT_EQ(halfUp, c.halfUp);
        EXPECT_EQ(evenUp, c.evenUp);
    }
}

TEST(SmallKernelRoutines, LabOpponentFoldAndCopies)
{
    RawKernelContext context;
    InitRawKernelContext(context);
    int32_t lab[3];
    CielabFromRgb16(context.labTable.data(), 65535, 65535, 65535, lab);
    EXPECT_NEAR(lab[0], 6400, 1);
    EXPECT_NEAR(lab[1], 0, 40);
    EXPECT_NEAR(lab[2], 0, 40);

    const float rgb[3] = {0.2f, 0.5f, 0.9f};
    float opponent[3], back[3];
    OpponentFromRgb(rgb, opponent);
    RgbFromOpponent(opponent, back);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back[k], rgb[k], 1e-4f);

    const float O[3] = {0, 0, 0}, A[3] = {1, 0, 0}, C[3] = {0, 1, 0}, D[3] = {1, 1, 0};
    const float Dup[3] = {1, 1, 1};
    EXPECT_FLOAT_EQ(TriangleFoldMeasure(A, O, C, D), 0.0f); // a flat pair
    EXPECT_GT(TriangleFoldMeasure(A, O, C, Dup), 0.0f);

    const int32_t source[4 * 3] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}; // four rows of one pixel
    int32_t destination[2 * 3] = {};
    CopyPixelRows3(source, 1, 1, 3, destination, 2); // rows 3 - 2 + k - 1 + 1 = 1 and 2
    EXPECT_EQ(destination[0], 1);
    EXPECT_EQ(destination[3], 2);

    std::vector<float> longer(5, 9.0f);
    const float values[2] = {1.0f, 2.0f};
    AssignFloats(longer, values, 2);
    EXPECT_EQ(longer, (std::vector<float>{1, 2, 9, 9, 9}));
    std::vector<float> empty;
    AssignFloats(empty, values, 2);
    EXPECT_EQ(empty.size(), 2u);
}

TEST(RawKernelUtilities, SharpnessKernelAndBlend)
{
    std::vector<float> kernel;
    const float* taps = sharpnessKernel7(kernel, 0, 0);
    const float expected[7] = {0, 0, 0.25f, 0.5f, 0.25f, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(taps[i], expected[i]);
    sharpnessKernel7(kernel, 0.4f, 0.2f);
    EXPECT_FLOAT_EQ(kernel[0], -0.05f);
    EXPECT_FLOAT_EQ(kernel[3], 0.7f);

    const IntRect r(0, 0, 2, 2);
    auto a = mosaic::rgb16(r), b = mosaic::rgb16(r), d = mosaic::rgb16(r);
    mosaic::at(*a, 1, 1)[2] = 65535;
    mosaic::at(*b, 1, 1)[2] = 65534;
    mosaic::at(*a, 0, 0)[0] = 3;
    mosaic::at(*b, 0, 0)[0] = 4;
    blendImages16(*a, *b, r, *d, 1, 1);
    EXPECT_EQ(mosaic::at(*d, 0, 0)[0], 3);
    blendImages16(*a, *b, r, *d, 40000, 40000); // weight x sample passes 2^31
    EXPECT_EQ(mosaic::at(*d, 1, 1)[2], 65534);
    mosaic::at(*d, 1, 1)[2] = 7;
    blendImages16(*a, *b, r, *d, 1, -1); // weights summing to 0 write nothing
    EXPECT_EQ(mosaic::at(*d, 1, 1)[2], 7);
}
