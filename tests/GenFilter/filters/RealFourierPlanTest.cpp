#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "GenFilter/filters/RealFourierPlan.h"

namespace {

void fillRandom(SingleChannelImage<float>& img, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int y = img.bounds.top; y < img.bounds.bottom; ++y)
        for (int x = img.bounds.left; x < img.bounds.right; ++x)
            *img.SamplePtr(x, y) = d(rng);
}

} // namespace

// Every parity and the degenerate lengths: the spectrum product is the circular convolution,
// and a round trip returns the image.
TEST(RealFourierPlan, ProductIsCircularConvolutionForEveryParity)
{
    const int sizes[] = {1, 2, 5, 6};
    for (int w : sizes)
        for (int h : sizes) {
            const IntRect r(3, -2, 3 + w, -2 + h);
            RealFourierPlan plan;
            plan.SetUp(r, r);
            SingleChannelImage<float> a(r), b(r), orig(r);
            fillRandom(a, unsigned(w * 10 + h));
            fillRandom(b, unsigned(w * 100 + h));
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    *orig.SamplePtr(x, y) = *a.SamplePtr(x, y);
            std::vector<double> direct(size_t(w * h), 0.0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int j = 0; j < h; ++j)
                        for (int i = 0; i < w; ++i)
                            direct[size_t(y * w + x)] += double(*a.SamplePtr(r.left + i, r.top + j))
                                * *b.SamplePtr(r.left + (x - i + w) % w, r.top + (y - j + h) % h);
            plan.Forward(a);
            plan.Forward(b);
            RealFourierPlan::MultiplySpectra(a, b, a);
            plan.Backward(a);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_NEAR(*a.SamplePtr(r.left + x, r.top + y), direct[size_t(y * w + x)], 1e-5)
                        << w << "x" << h << " at " << x << "," << y;

            plan.Forward(orig);
            plan.Backward(orig);
            fillRandom(a, unsigned(w * 10 + h));
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    EXPECT_NEAR(*orig.SamplePtr(x, y), *a.SamplePtr(x, y), 1e-6) << w << "x" << h;
        }
}

TEST(RealFourierPlan, LargerRoundTripAndTiles)
{
    const IntRect r(0, 0, 48, 35);
    RealFourierPlan plan;
    plan.SetUp(r, IntRect(8, 8, 40, 27));
    EXPECT_EQ(plan.CurrentTile(), -1);
    plan.SelectTile(5);
    EXPECT_EQ(plan.CurrentTile(), 0);
    EXPECT_EQ(plan.TransformRect(), r);
    SingleChannelImage<float> a(r), b(r);
    fillRandom(a, 7);
    fillRandom(b, 7);
    plan.Forward(a);
    plan.Backward(a);
    for (int y = 0; y < 35; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_NEAR(*a.SamplePtr(x, y), *b.SamplePtr(x, y), 1e-6);
    plan.Reset();
    EXPECT_TRUE(plan.Tiles().empty());
    EXPECT_EQ(plan.CurrentTile(), -1);
}

TEST(RealFourierPlan, RefusesMismatchedImages)
{
    RealFourierPlan plan;
    SingleChannelImage<float> a(IntRect(0, 0, 8, 8));
    EXPECT_THROW(plan.Forward(a), std::logic_error);
    EXPECT_THROW(plan.SetUp(IntRect(), IntRect()), std::invalid_argument);
    plan.SetUp(IntRect(0, 0, 8, 9), IntRect(0, 0, 8, 9));
    EXPECT_THROW(plan.Forward(a), std::invalid_argument);
    SingleChannelImage<float> b(IntRect(0, 0, 8, 9));
    EXPECT_THROW(RealFourierPlan::MultiplySpectra(a, b, b), std::invalid_argument);
}

TEST(RealFourierPlan, FastLengths)
{
    const std::pair<int, int> cases[] = {{1, 1}, {16, 16}, {1072, 1080}, {11, 12}, {67, 70}, {121, 125}};
    for (const auto& c : cases)
        EXPECT_EQ(nextFastFourierLength(c.first), c.second) << c.first;
}
