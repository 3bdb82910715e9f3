#include <gtest/gtest.h>

#include "kslib/KSImage.h"
#include "kslib/MultiScaleGaussianBlur.h"

namespace {

float sumOf(const float* v, int n)
{
    float s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i];
    return s;
}

} // namespace

TEST(MultiScaleGaussianBlur, FactorsAndMargins)
{
    struct Case
    {
        float sigma;
        int factor;
        int margin;
    };
    const Case cases[] = {{2, 1, 6}, {3, 2, 20}, {10, 4, 64}, {0.005f, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        int b = 0;
        float sc, sf, su;
        MultiScaleGaussianBlur::decompose(c.sigma, b, sc, sf, su);
        EXPECT_EQ(b, c.factor) << c.sigma;
        EXPECT_EQ(MultiScaleGaussianBlur::requiredMargin(c.sigma), c.margin) << c.sigma;
        // The three parts add up to the whole variance.
        EXPECT_NEAR(sc * sc + b * b * sf * sf + b * b * su * su, c.sigma * c.sigma, 1e-3 * (1 + c.sigma * c.sigma));
    }
    int b;
    float sc, sf, su;
    MultiScaleGaussianBlur::decompose(10, b, sc, sf, su);
    EXPECT_NEAR(sc, 3.864, 1e-3);
    EXPECT_NEAR(sf, 1.480, 1e-3);
    EXPECT_NEAR(su, 1.767, 1e-3);

    EXPECT_EQ(GaussianKernelRadius(2, false), 6);
    EXPECT_EQ(GaussianKernelRadius(2, true), 8);
    EXPECT_EQ(GaussianKernelRadius(0.009, true), 0);
}

TEST(MultiScaleGaussianBlur, KernelsAndTables)
{
    MultiScaleGaussianBlur blur;
    blur.configure(IntRect(0, 0, 100, 80), 3, 2, 10);
    EXPECT_EQ(blur.mode, 3);
    EXPECT_EQ(blur.workRect, IntRect(0, 0, 100, 80));

    // sigma 2: factor 1, everything in the reduced kernel.
    ASSERT_EQ(blur.fullKernelX.tapCount, 1);
    EXPECT_EQ(blur.fullKernelX.taps[0], 1.0f);
    EXPECT_EQ(blur.reducedKernelX.tapCount, 13);
    EXPECT_EQ(blur.reducedKernelX.factor, 1);
    ASSERT_TRUE(blur.expansionX.table);
    EXPECT_EQ(blur.expansionX.table->bounds, IntRect(0, 0, 1, 1));
    EXPECT_EQ(*blur.expansionX.table->SamplePtr(0, 0), 1.0f);

    // sigma 10: factor 4, radii 12 and 5, a table of 4 phases by 16 taps.
    EXPECT_EQ(blur.fullKernelY.factor, 4);
    EXPECT_EQ(blur.fullKernelY.tapCount, 25);
    EXPECT_EQ(blur.reducedKernelY.tapCount, 11);
    EXPECT_EQ(blur.expansionY.table->bounds, IntRect(0, 0, 16, 4));
    for (const GaussianKernel1D* k : {&blur.reducedKernelX, &blur.fullKernelY, &blur.reducedKernelY}) {
        EXPECT_NEAR(sumOf(k->taps.get(), k->tapCount), 1.0f, 1e-6f);
        EXPECT_EQ(k->taps[0], k->taps[size_t(k->tapCount - 1)]); // symmetric
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sumOf(blur.expansionY.table->SamplePtr(0, i), 16), 1.0f, 1e-6f);
    // Phase 0 peaks at offset 0 (column e - 1 = 7).
    const float* row0 = blur.expansionY.table->SamplePtr(0, 0);
    EXPECT_GT(row0[7], row0[6]);
    EXPECT_GT(row0[7], row0[8]);

    // Reconfiguring releases the previous tables.
    std::weak_ptr<SingleChannelImage<float>> old = blur.expansionY.table;
    blur.configure(IntRect(0, 0, 10, 10), 0, 0.005f, 3);
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(blur.reducedKernelX.tapCount, 1);
    EXPECT_EQ(blur.expansionY.factor, 2);
}
